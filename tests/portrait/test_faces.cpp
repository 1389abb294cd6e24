// The face finder and the square it frames: the astronaut portrait python3-skimage ships, and
// scenes composed from it at test time (a face small in a large scene, turned sideways, two
// faces side by side); the framing and the order of faces on boxes made in code.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "portrait/faces.h"
#include "portrait/framing.h"
#include "portrait/pipeline.h"
#include "portrait/turn.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;
using faces::Face;
using framing::Square;

namespace {

// The host's files are on drive Z: under Wine, as the source folder is.
std::string HostPath(const std::string& path) {
    const std::string source = POMARO_SOURCE_DIR;
    return source.rfind("Z:", 0) == 0 ? "Z:" + path : path;
}

const std::string kAstronaut =
    HostPath("/usr/lib/python3/dist-packages/skimage/data/astronaut.png");

// The astronaut decoded as the face finder decodes it; empty when python3-skimage is absent.
RgbaPicture Astronaut() {
    std::vector<std::uint8_t> bytes;
    std::string error;
    PortraitFailure failure;
    if (!ReadPortraitPicture(kAstronaut, bytes, error, failure)) return {};
    auto picture = DecodeForFaceSearch(bytes.data(), bytes.size(), kAstronaut, error);
    EXPECT_TRUE(picture) << error;
    return picture ? *picture : RgbaPicture{};
}

#define NEED_ASTRONAUT(picture)                                                                    \
    if (!faces::Available()) GTEST_SKIP() << "built without the face finder";                      \
    const RgbaPicture picture = Astronaut();                                                       \
    if (picture.width == 0) GTEST_SKIP() << kAstronaut << " is absent (python3-skimage)"

// A scene of width x height: a soft diagonal gradient with a little fixed noise, no face.
RgbaPicture Scene(int width, int height) {
    RgbaPicture scene;
    scene.width = scene.fullWidth = width;
    scene.height = scene.fullHeight = height;
    scene.rgba.resize(std::size_t(width) * std::size_t(height) * 4);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int n = int(noise >> 28) - 8;
            std::uint8_t* p = &scene.rgba[(std::size_t(y) * width + x) * 4];
            p[0] = std::uint8_t(std::clamp(60 + 100 * x / width + n, 0, 255));
            p[1] = std::uint8_t(std::clamp(110 + 60 * y / height + n, 0, 255));
            p[2] = std::uint8_t(std::clamp(70 + n, 0, 255));
            p[3] = 255;
        }
    return scene;
}

// Pastes picture scaled to side x side (bilinear) into scene at x, y.
void Paste(RgbaPicture& scene, const RgbaPicture& picture, int x0, int y0, int side) {
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double sx = (x + 0.5) * picture.width / side - 0.5;
            const double sy = (y + 0.5) * picture.height / side - 0.5;
            const int ix = std::clamp(int(std::floor(sx)), 0, picture.width - 2);
            const int iy = std::clamp(int(std::floor(sy)), 0, picture.height - 2);
            const double fx = std::clamp(sx - ix, 0.0, 1.0), fy = std::clamp(sy - iy, 0.0, 1.0);
            std::uint8_t* out = &scene.rgba[(std::size_t(y0 + y) * scene.width + x0 + x) * 4];
            for (int c = 0; c < 4; ++c) {
                const auto at = [&](int px, int py) {
                    return picture.rgba[(std::size_t(py) * picture.width + px) * 4 + c];
                };
                const double v = (1 - fy) * ((1 - fx) * at(ix, iy) + fx * at(ix + 1, iy)) +
                                 fy * ((1 - fx) * at(ix, iy + 1) + fx * at(ix + 1, iy + 1));
                out[c] = std::uint8_t(std::lround(v));
            }
        }
}

bool Inside(const Face& f, const Square& s) {
    return f.left >= s[0] && f.top >= s[1] && f.left + f.width <= s[0] + s[2] &&
           f.top + f.height <= s[1] + s[2];
}

// The face's share of the square's side: about a half, as portrait photos frame a head.
double Share(const Face& f, const Square& s) {
    return double(f.width) / s[2];
}

bool Near(const Face& a, const Face& b, int slack) {
    return std::abs(a.left - b.left) <= slack && std::abs(a.top - b.top) <= slack &&
           std::abs(a.width - b.width) <= slack && std::abs(a.height - b.height) <= slack;
}

} // namespace

TEST(FacesInPhotos, AstronautIsFramedAsAPortrait) {
    NEED_ASTRONAUT(picture);
    const std::vector<Face> found = faces::FindFaces(picture);
    ASSERT_EQ(found.size(), 1u);
    const Face& f = found[0];
    // Her face is in the upper middle of the 512 x 512 picture.
    EXPECT_GT(f.left, 128);
    EXPECT_LT(f.left + f.width, 384);
    EXPECT_LT(f.top + f.height, 256);
    EXPECT_GT(f.score, faces::kMinScore);
    const framing::Choice choice = framing::DefaultSquare(found, picture.width, picture.height);
    EXPECT_EQ(choice.face, 1);
    EXPECT_TRUE(Inside(f, choice.square));
    EXPECT_GT(Share(f, choice.square), 0.4);
    EXPECT_LT(Share(f, choice.square), 0.6);
    // The face centred across; the box's top (the brows) in the upper half, its bottom (the
    // chin) with room below it.
    EXPECT_NEAR(f.left + f.width / 2.0, choice.square[0] + choice.square[2] / 2.0, 2);
    EXPECT_LT(f.top - choice.square[1], choice.square[2] / 2);
    EXPECT_GT(choice.square[1] + choice.square[2] - (f.top + f.height), choice.square[2] / 10);
    EXPECT_NE(choice.square, framing::CentreSquare(picture.width, picture.height));
}

// A person standing full length: the face about 4 % of the photo's width, found in photos of
// 12 megapixels, upright and across, seen through the reduced grey copy.
TEST(FacesInPhotos, SmallFaceInALargeSceneIsFound) {
    NEED_ASTRONAUT(astronaut);
    const Face big = faces::FindFaces(astronaut).at(0);
    struct Case {
        int width, height, x0, y0;
    } cases[] = {{3000, 4000, 1700, 1100}, {4000, 3000, 2300, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        RgbaPicture scene = Scene(c.width, c.height);
        // Scaled so that the face is 4 % of the scene's width.
        const int side = int(std::lround(0.04 * c.width / big.width * astronaut.width));
        Paste(scene, astronaut, c.x0, c.y0, side);
        const std::vector<Face> found = faces::FindFaces(scene);
        ASSERT_EQ(found.size(), 1u);
        const double k = double(side) / astronaut.width;
        const Face expected{c.x0 + int(big.left * k), c.y0 + int(big.top * k), int(big.width * k),
                            int(big.height * k), 0};
        EXPECT_TRUE(Near(found[0], expected, side / 12))
            << found[0].left << "," << found[0].top << " " << found[0].width;
        const framing::Choice choice = framing::DefaultSquare(found, scene.width, scene.height);
        EXPECT_TRUE(Inside(found[0], choice.square));
        EXPECT_GT(Share(found[0], choice.square), 0.35);
        EXPECT_LT(Share(found[0], choice.square), 0.65);
    }
}

// A photo stored sideways or upside down shows no upright face; turned upright (its EXIF
// orientation, or --rotate), the face is found where it is in the upright photo.
TEST(FacesInPhotos, TurnedPictureFindsTheFaceOnceUpright) {
    NEED_ASTRONAUT(astronaut);
    RgbaPicture scene = Scene(900, 700);
    Paste(scene, astronaut, 250, 150, 400);
    const std::vector<Face> upright = faces::FindFaces(scene);
    ASSERT_EQ(upright.size(), 1u);
    for (int turns = 1; turns < 4; ++turns) {
        RgbaPicture stored = scene;
        TurnClockwise(stored, turns);
        EXPECT_EQ(stored.fullWidth, turns == 2 ? 900 : 700);
        EXPECT_TRUE(faces::FindFaces(stored).empty()) << turns;
        TurnClockwise(stored, 4 - turns);
        ASSERT_EQ(stored.rgba, scene.rgba);
        EXPECT_EQ(faces::FindFaces(stored), upright);
    }
}

// Two people side by side: the centre square cuts between them; the default frames the
// larger face, the second choice the other.
TEST(FacesInPhotos, TwoFacesSideBySide) {
    NEED_ASTRONAUT(astronaut);
    RgbaPicture scene = Scene(1400, 600);
    Paste(scene, astronaut, 40, 50, 512);
    Paste(scene, astronaut, 860, 120, 440);
    const std::vector<Face> found = faces::FindFaces(scene);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_LT(found[0].left, 700); // the larger one, on the left
    EXPECT_GT(found[1].left, 700);
    EXPECT_GT(found[0].width, found[1].width);
    const Square centre = framing::CentreSquare(scene.width, scene.height);
    EXPECT_FALSE(Inside(found[0], centre));
    EXPECT_FALSE(Inside(found[1], centre));
    PortraitOptions options;
    const framing::Choice first = ChooseSquareAmong(scene.width, scene.height, found, options);
    EXPECT_TRUE(Inside(found[0], first.square));
    EXPECT_EQ(framing::SquareLine(first),
              "square " + std::to_string(first.square[0]) + "," + std::to_string(first.square[1]) +
                  "," + std::to_string(first.square[2]) +
                  ": the face found (1 of 2; --crop face:2 for the other)");
    options.face = 2;
    const framing::Choice second = ChooseSquareAmong(scene.width, scene.height, found, options);
    EXPECT_EQ(second.face, 2);
    EXPECT_TRUE(Inside(found[1], second.square));
    options.face = 3;
    EXPECT_EQ(ChooseSquareAmong(scene.width, scene.height, found, options).face, 0);
    options.face = 1;
    options.rule = SquareRule::Centre;
    EXPECT_EQ(ChooseSquareAmong(scene.width, scene.height, found, options).square, centre);
}

// Without a face the square is the one the portrait maker always took.
TEST(Faces, NoFaceKeepsTheCentreSquare) {
    struct Case {
        int width, height;
        Square expected;
        const char* why;
    } cases[] = {
        {900, 600, {150, 0, 600}, "no face found, the centre square"},
        {600, 900, {0, 0, 600}, "no face found, the top square"},
        {300, 300, {0, 0, 300}, "no face found, the centre square"},
    };
    for (const Case& c : cases) {
        const RgbaPicture scene = Scene(c.width, c.height);
        const std::vector<Face> found = faces::FindFaces(scene);
        EXPECT_TRUE(found.empty()) << c.width << "x" << c.height;
        const framing::Choice choice = framing::DefaultSquare(found, c.width, c.height);
        EXPECT_EQ(choice.square, c.expected);
        EXPECT_EQ(choice.face, 0);
        EXPECT_EQ(choice.why, c.why);
        EXPECT_EQ(*ChooseSquare(c.width, c.height, {}), c.expected);
    }
}

// The framing on boxes made in code: proportions, and clamping at every edge.
TEST(Framing, AroundFaceKeepsTheSquareInsideThePicture) {
    struct Case {
        const char* name;
        Face face;
        int width, height;
    } cases[] = {
        {"middle", {400, 300, 100, 100, 1}, 1000, 1000},
        {"at the top edge", {400, 0, 100, 100, 1}, 1000, 1000},
        {"in the left corner", {0, 5, 80, 80, 1}, 1000, 800},
        {"in the bottom right corner", {930, 730, 70, 70, 1}, 1000, 800},
        {"larger than the picture allows", {100, 100, 400, 400, 1}, 600, 500},
        {"a tiny picture", {0, 0, 1, 1, 1}, 1, 1},
        {"a wide strip", {500, 10, 30, 30, 1}, 4000, 50},
    };
    for (const Case& c : cases) {
        const Square s = framing::AroundFace(c.face, c.width, c.height);
        EXPECT_GE(s[0], 0) << c.name;
        EXPECT_GE(s[1], 0) << c.name;
        EXPECT_GE(s[2], 1) << c.name;
        EXPECT_LE(s[0] + s[2], c.width) << c.name;
        EXPECT_LE(s[1] + s[2], c.height) << c.name;
        const int room = std::min(c.width, c.height);
        const int wanted = int(std::lround(2.1 * c.face.width));
        EXPECT_EQ(s[2], std::min(room, wanted)) << c.name;
    }
    // Unclamped: centred across, the box's top a third of the way down.
    const Square s = framing::AroundFace({400, 300, 100, 100, 1}, 1000, 1000);
    EXPECT_EQ(s[0] + s[2] / 2, 450);
    EXPECT_NEAR(300 - s[1], 0.34 * s[2], 1);
}

// FindFaces' order, on boxes made in code: larger first, then nearer the centre.
TEST(Framing, OrderIsLargestThenNearestTheCentre) {
    std::vector<Face> found = {{0, 0, 50, 50, 3.0},
                               {900, 0, 80, 80, 0.5},
                               {450, 450, 80, 80, 0.4},
                               {10, 900, 80, 80, 0.9}};
    faces::SortFaces(found, 1000, 1000);
    EXPECT_EQ(found[0].left, 450); // the large one nearest the centre, whatever its score
    EXPECT_EQ(found[3].width, 50);
    const Face largest = found[0];
    EXPECT_EQ(framing::DefaultSquare(found, 1000, 1000).square,
              framing::AroundFace(largest, 1000, 1000));
    // The order does not depend on the order the detector gave them in.
    std::vector<Face> reversed(found.rbegin(), found.rend());
    faces::SortFaces(reversed, 1000, 1000);
    EXPECT_EQ(reversed, found);
}

// The grey copy: never larger than asked, never enlarged, its levels the picture's luma.
TEST(Faces, GreyCopyIsReducedByAreaAveraging) {
    RgbaPicture picture;
    picture.width = picture.fullWidth = 5;
    picture.height = picture.fullHeight = 2;
    // Columns white, black, white, black, white; the second row transparent (over white).
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) {
            const std::uint8_t v = x % 2 ? 0 : 255;
            picture.rgba.insert(picture.rgba.end(), {v, v, v, std::uint8_t(y ? 0 : 255)});
        }
    const faces::GreyPicture same = faces::ReduceToGrey(picture, 10);
    ASSERT_EQ(same.width, 5);
    EXPECT_EQ(same.levels,
              (std::vector<unsigned char>{255, 0, 255, 0, 255, 255, 255, 255, 255, 255}));
    const faces::GreyPicture one = faces::ReduceToGrey(picture, 1);
    ASSERT_EQ(one.width, 1);
    ASSERT_EQ(one.height, 1);
    // Three fifths white in the first row, all white in the second.
    EXPECT_EQ(one.levels[0], std::lround(255 * (0.6 + 1.0) / 2));
    const faces::GreyPicture wide = faces::ReduceToGrey(Scene(4000, 1000));
    EXPECT_EQ(wide.width, faces::kSearchWidth);
    EXPECT_EQ(wide.height, 400);
    // A tall photo: within the pixel budget, keeping its aspect.
    const faces::GreyPicture tall = faces::ReduceToGrey(Scene(3000, 4000));
    EXPECT_EQ(tall.width, 1500);
    EXPECT_EQ(tall.height, 2000);
    EXPECT_LE(long(tall.width) * tall.height, faces::kSearchMaxPixels);
    const faces::GreyPicture small = faces::ReduceToGrey(Scene(900, 700));
    EXPECT_EQ(small.width, 900); // never enlarged
    EXPECT_EQ(faces::ReduceToGrey(RgbaPicture{}).width, 0);
}

// The detector read from the embedded copy is dlib's own, byte for byte.
TEST(FacesDetector, EmbeddedIsDlibs) {
    if (!faces::Available()) GTEST_SKIP() << "built without the face finder";
    const std::string embedded = faces::SerializedDetector(true);
    EXPECT_GT(embedded.size(), 100000u);
    EXPECT_TRUE(embedded == faces::SerializedDetector(false))
        << "dlib's detector changed: run scripts/face-weights.sh";
}
