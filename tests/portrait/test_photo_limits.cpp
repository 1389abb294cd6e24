// Limits that must not refuse real photos: a PNG file larger than the old 64 MB with its pixels
// within the limit, and a large progressive JPEG whose coefficients, kept whole, would need more
// than the memory bound, decoded reduced within it and exactly as it would be decoded whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/picture.h"
#include "portrait/photo.h"
#include "portrait/pipeline.h"
#include "support/fixtures.h"
#include "support/imagemagick.h"
#include "support/picture_builders.h"

namespace {

using namespace testing_support;
using picturebuilder::GreyPng;

platform::PictureLimits Reducing(unsigned reduction, std::uint64_t maxBytes) {
    platform::PictureLimits limits;
    limits.maxPixels = 40'000'000;
    limits.maxFullPixels = 200'000'000;
    limits.maxBytes = maxBytes;
    limits.reduction = [reduction](std::uint64_t, std::uint64_t) { return reduction; };
    return limits;
}

// 8200 x 8200 grey pixels stored uncompressed: a 67 MB file of 67 megapixels.
TEST(PhotoLimits, APngFileAbove64MbWithinThePixelLimitBecomesAPortrait) {
    ScratchDir dir;
    const Bytes png = GreyPng(8200, 0);
    ASSERT_GT(png.size(), 64u << 20);
    WriteFile("large.png", png);
    const PortraitResult result = WritePortraits("large.png", {});
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(ReadFile("pic_h01.pcx").empty());
}

// A progressive 4:4:4 JPEG (6 bytes of coefficients a pixel) under a memory bound below its
// whole coefficients: at each reduction the pixels of the decode without the bound.
TEST(PhotoLimits, AProgressiveJpegAboveTheMemoryBoundIsDecodedReducedAsIfWhole) {
    SKIP_UNLESS_IMAGEMAGICK();
    ScratchDir dir;
    for (const char* sampling : {"1x1", "2x2"}) {
        SCOPED_TRACE(sampling);
        ASSERT_EQ(testing_support::Run(
                      Convert("-seed 3 -size 160x120 plasma:red-navy -resize 640x480! -quality 92 "
                              "-interlace JPEG -sampling-factor " +
                              std::string(sampling) + " p.jpg")),
                  0);
        const Bytes jpeg = ReadFile("p.jpg");
        const std::uint64_t whole = std::string(sampling) == "1x1" ? 640 * 480 * 6 : 640 * 480 * 3;
        for (unsigned reduction : {2u, 4u, 8u}) {
            SCOPED_TRACE(reduction);
            const auto free =
                photo::Decode(jpeg.data(), jpeg.size(), Reducing(reduction, 1u << 30));
            ASSERT_TRUE(free.ok()) << free.text;
            const auto bound =
                photo::Decode(jpeg.data(), jpeg.size(), Reducing(reduction, whole * 3 / 4));
            ASSERT_TRUE(bound.ok()) << bound.text;
            EXPECT_EQ(bound.picture.width, 640 / static_cast<int>(reduction));
            EXPECT_EQ(bound.picture.rgba, free.picture.rgba);
        }
        // A bound that not even the kept coefficients fit is refused as too large.
        const auto tight = photo::Decode(jpeg.data(), jpeg.size(), Reducing(8, 40'000));
        EXPECT_EQ(tight.error, platform::PictureError::OverLimit) << tight.text;
        EXPECT_NE(tight.text.find("needs more than"), std::string::npos) << tight.text;
    }
}

} // namespace
