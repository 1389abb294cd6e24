// HEIC photos made at test time by libheif's own encoder (heif-enc): a whole one is read, one
// with its coded data damaged is refused as damaged, and one whose header claims 60000 x 60000
// pixels is refused naming the pixel limit, and described as HEIC.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "portrait/pipeline.h"
#include "support/fixtures.h"
#include "support/imagemagick.h"

namespace {

using namespace testing_support;

std::uint32_t Be32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Every 101st byte of each HEVC unit in the media data inverted, the units' lengths kept.
Bytes DamageCodedData(Bytes heic) {
    for (std::size_t box = 0; box + 8 <= heic.size();) {
        const std::size_t size = Be32(heic, box);
        if (size < 8 || size > heic.size() - box) break;
        if (std::memcmp(&heic[box + 4], "mdat", 4) == 0) {
            for (std::size_t at = box + 8; at + 4 <= box + size;) {
                const std::size_t length = Be32(heic, at);
                for (std::size_t k = at + 4 + 101; k < std::min(at + 4 + length, box + size);
                     k += 101)
                    heic[k] ^= 0xFF;
                at += 4 + length;
            }
            break;
        }
        box += size;
    }
    return heic;
}

// The picture's size in its spatial extent property claimed as side x side.
Bytes ClaimSide(Bytes heic, std::uint32_t side) {
    const std::string text(heic.begin(), heic.end());
    const std::size_t at = text.find("ispe");
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return heic;
    for (int k = 0; k < 2; ++k)
        for (int s = 0; s < 4; ++s)
            heic[at + 8 + 4 * k + s] = static_cast<std::uint8_t>(side >> (24 - 8 * s));
    return heic;
}

TEST(Heic, DamageAndClaimsAreRefusedWithTheirReasons) {
    SKIP_UNLESS_IMAGEMAGICK();
    if (!HaveProgram("heif-enc")) GTEST_SKIP() << "needs heif-enc (Debian's libheif-examples)";
    ScratchDir dir;
    ASSERT_EQ(testing_support::Run(Convert("-seed 6 -size 160x120 plasma:red-navy -resize "
                                           "640x480! -quality 95 source.jpg")),
              0);
    ASSERT_EQ(testing_support::Run("heif-enc -q 80 source.jpg -o photo.heic >/dev/null 2>&1"), 0);
    const Bytes whole = ReadFile("photo.heic");
    const struct {
        const char* name;
        Bytes bytes;
        const char* says; // null: read
    } cases[] = {
        {"whole", whole, nullptr},
        {"coded data damaged", DamageCodedData(whole), "damaged HEIC"},
        {"claims 60000 x 60000", ClaimSide(whole, 60000),
         "60000 x 60000 pixels is above the limit of"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto picture =
            DecodePortraitSource(c.bytes.data(), c.bytes.size(), "photo.heic", 0, error);
        if (!c.says) {
            ASSERT_TRUE(picture) << error;
            EXPECT_EQ(picture->fullWidth, 640);
            continue;
        }
        EXPECT_FALSE(picture);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    const Bytes claim = ClaimSide(whole, 60000);
    EXPECT_EQ(DescribePhoto(claim.data(), claim.size()),
              std::optional<std::string>("type=HEIC width=60000 height=60000 orientation=1"));
}

} // namespace
