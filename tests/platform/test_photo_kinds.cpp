// The table of photo kinds is where the programs' lists of them come from: the sniffer's names,
// the portrait maker's refusal, and every kind the decoders read has its row.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "image/picture_format.h"
#include "platform/photo_kinds.h"
#include "portrait/pipeline.h"

namespace {

TEST(PhotoKinds, EveryDecodedKindHasOneRowWhoseNameTheSnifferGives) {
    using platform::PictureKind;
    for (const PictureKind kind : {PictureKind::Png, PictureKind::Jpeg, PictureKind::Gif,
                                   PictureKind::Bmp, PictureKind::Webp, PictureKind::Heic}) {
        const platform::PhotoKind* row = platform::PhotoKindOf(kind);
        ASSERT_NE(row, nullptr) << static_cast<int>(kind);
        EXPECT_STREQ(imageio::PictureKindName(kind), row->name);
    }
    EXPECT_EQ(platform::PhotoKindOf(PictureKind::None), nullptr);
    // Extensions are unique, lower case, without dots; HEIC and WebP are among them.
    std::set<std::string> seen;
    for (const std::string& extension : platform::PhotoExtensions()) {
        EXPECT_TRUE(seen.insert(extension).second) << extension;
        EXPECT_EQ(extension.find_first_of(".ABCDEFGHIJKLMNOPQRSTUVWXYZ "), std::string::npos);
    }
    for (const char* extension : {"heic", "heif", "webp", "jpg", "png", "pcx", "tga"})
        EXPECT_EQ(seen.count(extension), 1u) << extension;
    EXPECT_EQ(platform::PhotoKindNames(), "PNG, JPEG, GIF, BMP, WebP, HEIC, PCX or TGA");
}

// Only HEIC may need a codec from the system, and only in a Windows build without libheif; the
// row then names the decoder that build uses.
TEST(PhotoKinds, OnlyAWindowsBuildWithoutLibheifNeedsTheSystemsCodec) {
#ifdef POMARO_HEIC_BY_SYSTEM_CODEC
    const bool heicBySystem = true;
#else
    const bool heicBySystem = false;
#endif
    for (const platform::PhotoKind& row : platform::PhotoKinds()) {
        const bool heic = row.kind == platform::PictureKind::Heic;
        EXPECT_EQ(row.windowsNeedsCodec, heic && heicBySystem) << row.name;
        if (heic) {
            EXPECT_STREQ(row.decoder, heicBySystem ? "the Windows Imaging Component" : "libheif");
        }
    }
    EXPECT_STREQ(platform::PhotoKindOf(platform::PictureKind::Webp)->decoder, "libwebp");
}

TEST(PhotoKinds, ThePortraitMakerNamesThemWhenItRefusesAFile) {
    const std::uint8_t notes[] = {'n', 'o', 't', 'e', 's'};
    PortraitFiles files;
    const PortraitResult made =
        MakePortraitFiles(notes, sizeof notes, "notes.txt", PortraitOptions{}, files);
    ASSERT_FALSE(made.ok);
    EXPECT_NE(made.error.find(platform::PhotoKindNames(", ")), std::string::npos) << made.error;
}

} // namespace
