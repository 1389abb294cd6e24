// ImageMagick as the tests' reference decoder and source of pictures; absent in the Windows build.
#pragma once

#include <filesystem>
#include <string>

#include "support/fixtures.h"

namespace testing_support {

inline constexpr const char* kConvert = "/usr/bin/convert";

inline bool HaveImageMagick() {
    return !kWindowsBuild && std::filesystem::exists(kConvert);
}

#define SKIP_UNLESS_IMAGEMAGICK()                                                                  \
    do {                                                                                           \
        SKIP_UNLESS_POSIX_TOOLS("ImageMagick");                                                    \
        if (!::testing_support::HaveImageMagick()) GTEST_SKIP() << "needs ImageMagick's convert";  \
    } while (0)

inline std::string Convert(const std::string& args) {
    return std::string(kConvert) + " " + args;
}

// A source with detail everywhere and an asymmetric mark, so that a flip or a turn shows.
inline std::filesystem::path WriteSource(const std::filesystem::path& dir, int w, int h) {
    const std::filesystem::path source = dir / "source.ppm";
    EXPECT_EQ(testing_support::Run(
                  Convert("-size " + std::to_string(w) + "x" + std::to_string(h) +
                          " gradient:orange-navy -depth 8 -fill lime -draw 'rectangle 2,1 9,4' "
                          "-fill magenta -draw 'circle 20,15 23,15' " +
                          Quote(source))),
              0);
    return source;
}

} // namespace testing_support
