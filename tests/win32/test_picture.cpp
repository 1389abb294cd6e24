// Photo decoding on Windows under Wine: the libraries the Linux build decodes with, with the same
// words for their refusals (a short JPEG, a missing file); HEIC through the system's codec where
// the build has no libheif, naming the codec Windows needs.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/picture.h"
#include "portrait/photo.h"
#include "portrait/pipeline.h"
#include "support/fixtures.h"

namespace {

std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// 16 x 16 red-to-blue gradients written by ImageMagick: a baseline JPEG and a progressive one
// (several scans, each ended by the next marker).
const std::vector<std::uint8_t> kBaseline =
    FromHex("ffd8ffe000104a46494600010100000100010000ffdb0043000d090a0b0a080d0b0a0b0e0e0d0f13201513"
            "121213271c"
            "1e17202e2931302e292d2c333a4a3e333646372c2d405741464c4e525352323e5a615a50604a51524fffdb"
            "0043010e0e"
            "0e131113261515264f352d354f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f"
            "4f4f4f4f4f"
            "4f4f4f4f4f4f4f4f4f4f4f4f4f4fffc00011080010001003011100021101031101ffc40016000101010000"
            "0000000000"
            "000000000000000406ffc400161001010100000000000000000000000000001361ffc40016010101010000"
            "0000000000"
            "000000000000000602ffc400161101010100000000000000000000000000001461ffda000c030100021103"
            "11003f00cc"
            "5b598316b696d20c2d4165a41892b4b10616bfffd9");
const std::vector<std::uint8_t> kProgressive =
    FromHex("ffd8ffe000104a46494600010100000100010000ffdb0043000d090a0b0a080d0b0a0b0e0e0d0f13201513"
            "121213271c"
            "1e17202e2931302e292d2c333a4a3e333646372c2d405741464c4e525352323e5a615a50604a51524fffdb"
            "0043010e0e"
            "0e131113261515264f352d354f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f"
            "4f4f4f4f4f"
            "4f4f4f4f4f4f4f4f4f4f4f4f4f4fffc20011080010001003012200021101031101ffc40016000101010000"
            "0000000000"
            "000000000000000305ffc40014010100000000000000000000000000000004ffda000c0301000210031000"
            "0001cb40c7"
            "ff00ffc4001510010100000000000000000000000000000011ffda0008010100010502aaaaffc400151101"
            "0100000000"
            "000000000000000000000014ffda0008010301013f01b5ffc4001511010100000000000000000000000000"
            "000014ffda"
            "0008010201013f0181ffc40014100100000000000000000000000000000020ffda0008010100063f021fff"
            "c400141001"
            "00000000000000000000000000000020ffda0008010100013f211fffda000c03010002000300000010c7ff"
            "c400151101"
            "0100000000000000000000000000000071ffda0008010301013f10a7ffc400151101010000000000000000"
            "0000000000"
            "000071ffda0008010201013f1087ffc400161001010100000000000000000000000000710010ffda000801"
            "0100013f10"
            "52d3ffd9");

// A 2 x 2 lossless WebP (ImageMagick): three pixels 200,30,60 and the last 10,220,40.
const std::vector<std::uint8_t> kWebp = FromHex(
    "5249464626000000574542505650384c1a0000002f014000000f7021ee2bf89e0265fea3050a0104404113d1ff58");

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

platform::PictureResult Decode(const std::vector<std::uint8_t>& bytes) {
    return photo::Decode(bytes.data(), bytes.size(), platform::PictureLimits{});
}

// Whole JPEGs decode; one that stops early, in a scan or just before its end marker, is
// refused with the Linux build's words, not with WIC's error number.
TEST(Win32Picture, AJpegThatEndsEarlyIsSaidToEndEarly) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool whole;
    } cases[] = {
        {"baseline", kBaseline, true},
        {"progressive", kProgressive, true},
        {"baseline cut in its scan", Cut(kBaseline, kBaseline.size() - 40), false},
        {"baseline without its end marker", Cut(kBaseline, kBaseline.size() - 2), false},
        {"progressive cut after its first scan", Cut(kProgressive, kProgressive.size() / 2), false},
        {"headers only", Cut(kBaseline, 200), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::PictureResult result = Decode(c.bytes);
        if (c.whole) {
            ASSERT_TRUE(result.ok()) << result.text;
            EXPECT_EQ(result.picture.width, 16);
            EXPECT_EQ(result.picture.height, 16);
            // Red at the top, blue at the bottom.
            const std::uint8_t* top = &result.picture.rgba[0];
            const std::uint8_t* bottom = &result.picture.rgba[15 * 16 * 4];
            EXPECT_GT(top[0], 200);
            EXPECT_LT(top[2], 50);
            EXPECT_LT(bottom[0], 50);
            EXPECT_GT(bottom[2], 200);
        } else {
            EXPECT_EQ(result.error, platform::PictureError::Truncated);
            EXPECT_EQ(result.text, "the picture data ends early");
        }
    }
}

// WebP is libwebp's, as on Linux: decoded exactly (it is lossless). A HEIC box with no picture
// in it is damage to libheif; a build without libheif names the codec Windows needs.
TEST(Win32Picture, WebpDecodesAndHeicIsNamed) {
    std::vector<std::uint8_t> heic = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c',
                                      0, 0, 0, 0,  'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
    heic.resize(200, 0);
    const platform::PictureResult webp = Decode(kWebp);
    ASSERT_TRUE(webp.ok()) << webp.text;
    ASSERT_EQ(webp.picture.width, 2);
    ASSERT_EQ(webp.picture.height, 2);
    const std::vector<std::uint8_t> expected = {200, 30, 60, 255, 200, 30,  60, 255,
                                                200, 30, 60, 255, 10,  220, 40, 255};
    EXPECT_EQ(webp.picture.rgba, expected);
    const platform::PictureResult heif = Decode(heic);
    ASSERT_FALSE(heif.ok()) << "a HEIC box with no picture in it";
    if (heif.error == platform::PictureError::Unsupported) {
        EXPECT_EQ(heif.text, "Windows needs the HEIF Image Extensions and the HEVC Video "
                             "Extensions (from the Microsoft Store) to read HEIC pictures");
    } else {
        EXPECT_EQ(heif.error, platform::PictureError::Malformed) << heif.text;
    }
}

// A photo that is not there is "No such file or directory", as on Linux (the Windows calls
// leave errno alone, which once gave "cannot open: Success").
TEST(Win32Picture, AMissingPhotoIsNoSuchFile) {
    testing_support::ScratchDir dir;
    const PortraitResult result = WritePortraits("missing.png", PortraitOptions{});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, PortraitFailure::CannotRead);
    EXPECT_NE(result.error.find("cannot open: No such file or directory"), std::string::npos)
        << result.error;
}

} // namespace
