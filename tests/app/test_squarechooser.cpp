// The square chooser's model: fitting, the starting square, what drags, the wheel and keys do,
// that no input moves the square out of the picture, and the X,Y,SIZE text.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/squarechooser.h"

// Failures name squares as the command line does.
void PrintTo(const ChooserSquare& square, std::ostream* out) {
    *out << CropText(square);
}

namespace {

TEST(SquareChooser, StartsWhereThePortraitMakerCropsAndFitsTheView) {
    struct Case {
        int width, height, viewWidth, viewHeight;
        ChooserSquare start;
        ChooserRect fitted;
    };
    const Case cases[] = {
        // Wider than tall: the centred square; fitted by height, centred across.
        {400, 300, 800, 300, {50, 0, 300}, {200, 0, 400, 300}},
        // Taller than wide: the top square; fitted by width, centred down.
        {300, 400, 600, 1000, {0, 0, 300}, {0, 100, 600, 800}},
        // Smaller than the small portrait: the whole picture, and it may stay that small.
        {20, 10, 40, 40, {5, 0, 10}, {0, 10, 40, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        SquareChooser chooser(c.width, c.height);
        EXPECT_EQ(chooser.Square(), c.start);
        chooser.SetView(c.viewWidth, c.viewHeight);
        const ChooserRect r = chooser.PictureRect();
        EXPECT_DOUBLE_EQ(r.left, c.fitted.left);
        EXPECT_DOUBLE_EQ(r.top, c.fitted.top);
        EXPECT_DOUBLE_EQ(r.width, c.fitted.width);
        EXPECT_DOUBLE_EQ(r.height, c.fitted.height);
        // The picture's corners land on the fitted rectangle's, and back.
        const ChooserPoint far = chooser.ToView({double(c.width), double(c.height)});
        EXPECT_DOUBLE_EQ(far.x, c.fitted.left + c.fitted.width);
        EXPECT_DOUBLE_EQ(far.y, c.fitted.top + c.fitted.height);
        const ChooserPoint back = chooser.ToPicture(far);
        EXPECT_NEAR(back.x, c.width, 1e-9);
        EXPECT_NEAR(back.y, c.height, 1e-9);
    }
}

// A picture of 400 x 300 drawn at half size in a 200 x 150 view, the square first put at
// 100,50,200 (view 50,25 to 150,125).
struct InputCase {
    const char* name;
    std::function<bool(SquareChooser&)> input; // returns what the chooser said: changed or not
    bool changed;
    ChooserSquare after;
};

TEST(SquareChooser, InputMovesAndResizesTheSquareInsideThePicture) {
    auto drag = [](ChooserPoint from, ChooserPoint to, ChooserGrip grabbed) {
        return [=](SquareChooser& c) {
            EXPECT_EQ(c.Press(from), grabbed);
            const bool changed = c.DragTo(to);
            c.Release();
            EXPECT_FALSE(c.Dragging());
            return changed;
        };
    };
    auto key = [](ChooserKey k, bool shift) {
        return [=](SquareChooser& c) { return c.Key(k, shift); };
    };
    auto wheel = [](ChooserPoint at, double steps) {
        return [=](SquareChooser& c) { return c.Wheel(at, steps); };
    };
    const InputCase cases[] = {
        {"drag inside moves by view pixels over the scale",
         drag({100, 75}, {90, 80}, ChooserGrip::Move),
         true,
         {80, 60, 200}},
        {"drag past the right edge stops at it",
         drag({100, 75}, {190, 75}, ChooserGrip::Move),
         true,
         {200, 50, 200}},
        {"drag past the top-left corner stops at it",
         drag({60, 40}, {0, 0}, ChooserGrip::Move),
         true,
         {0, 0, 200}},
        {"press outside grabs nothing",
         drag({10, 10}, {100, 100}, ChooserGrip::None),
         false,
         {100, 50, 200}},
        {"bottom-right corner grows, top-left stays",
         drag({150, 125}, {170, 130}, ChooserGrip::BottomRight),
         true,
         {100, 50, 240}},
        {"bottom-right corner stops where the picture ends",
         drag({150, 125}, {200, 150}, ChooserGrip::BottomRight),
         true,
         {100, 50, 250}},
        {"top-left corner shrinks, bottom-right stays",
         drag({50, 25}, {60, 30}, ChooserGrip::TopLeft),
         true,
         {110, 60, 190}},
        {"top-right corner follows the larger of the two moves",
         drag({150, 25}, {155, 5}, ChooserGrip::TopRight),
         true,
         {100, 10, 240}},
        {"bottom-left corner cannot shrink below the small portrait",
         drag({50, 125}, {148, 30}, ChooserGrip::BottomLeft),
         true,
         {265, 50, 35}},
        {"wheel away shrinks around the pointer", wheel({50, 25}, 1), true, {100, 50, 182}},
        {"wheel towards grows around the pointer", wheel({150, 125}, -1), true, {80, 30, 220}},
        {"wheel grows no further than the picture", wheel({100, 75}, -20), true, {50, 0, 300}},
        {"arrow moves one picture pixel", key(ChooserKey::Left, false), true, {99, 50, 200}},
        {"shift arrow moves ten", key(ChooserKey::Down, true), true, {100, 60, 200}},
        {"plus grows around the centre", key(ChooserKey::Grow, false), true, {90, 40, 220}},
        {"minus shrinks around the centre", key(ChooserKey::Shrink, false), true, {109, 59, 182}},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        SquareChooser chooser(400, 300);
        chooser.SetView(200, 150);
        chooser.SetSquare({100, 50, 200});
        ASSERT_EQ(chooser.Square(), (ChooserSquare{100, 50, 200}));
        EXPECT_EQ(c.input(chooser), c.changed);
        EXPECT_EQ(chooser.Square(), c.after);
    }
}

TEST(SquareChooser, KeysAtTheEdgeAndSetSquareClamp) {
    SquareChooser chooser(400, 300);
    chooser.SetSquare({-20, 250, 100});
    EXPECT_EQ(chooser.Square(), (ChooserSquare{0, 200, 100}));
    EXPECT_FALSE(chooser.Key(ChooserKey::Left, true));
    EXPECT_FALSE(chooser.Key(ChooserKey::Down, false));
    EXPECT_EQ(chooser.Square(), (ChooserSquare{0, 200, 100}));
    chooser.SetSquare({390, 0, 1000});
    EXPECT_EQ(chooser.Square(), (ChooserSquare{100, 0, 300}));
    chooser.SetSquare({0, 0, 1});
    EXPECT_EQ(chooser.Square().side, 35);
}

TEST(SquareChooser, OnATinySquareTheNearestCornerIsGrabbed) {
    SquareChooser chooser(1000, 1000);
    chooser.SetView(100, 100); // the smallest square is 3.5 view pixels: the reaches overlap
    chooser.SetSquare({500, 500, 35});
    EXPECT_EQ(chooser.GripAt({50.2, 50.2}), ChooserGrip::TopLeft);
    EXPECT_EQ(chooser.GripAt({53.4, 50.1}), ChooserGrip::TopRight);
    EXPECT_EQ(chooser.GripAt({50.1, 53.4}), ChooserGrip::BottomLeft);
    EXPECT_EQ(chooser.GripAt({53.6, 53.6}), ChooserGrip::BottomRight);
    EXPECT_EQ(chooser.GripAt({70, 70}), ChooserGrip::None);
}

// Whatever the input, the square stays a square inside the picture, at least MinSide().
TEST(SquareChooser, NoInputLeavesThePicture) {
    struct Size {
        int width, height, viewWidth, viewHeight;
    };
    const Size sizes[] = {
        {4000, 3000, 640, 480}, {300, 2000, 500, 500}, {36, 36, 70, 70}, {10, 600, 300, 300}};
    for (const Size& size : sizes) {
        SquareChooser chooser(size.width, size.height);
        chooser.SetView(size.viewWidth, size.viewHeight);
        std::mt19937 random(size.width * 7 + size.height);
        std::uniform_real_distribution<double> across(-50, size.viewWidth + 50);
        std::uniform_real_distribution<double> down(-50, size.viewHeight + 50);
        for (int step = 0; step < 2000; ++step) {
            const ChooserPoint p{across(random), down(random)};
            switch (random() % 5) {
            case 0: {
                const ChooserRect r = chooser.SquareInView();
                // Grab the square or a corner more often than chance would.
                const ChooserPoint grab[] = {{r.left + r.width / 2, r.top + r.height / 2},
                                             {r.left, r.top},
                                             {r.left + r.width, r.top + r.height},
                                             p};
                chooser.Press(grab[random() % 4]);
                break;
            }
            case 1:
                chooser.DragTo(p);
                break;
            case 2:
                chooser.Release();
                break;
            case 3:
                chooser.Wheel(p, double(int(random() % 7) - 3) / 2);
                break;
            case 4:
                chooser.Key(ChooserKey(random() % 6), random() % 2);
                break;
            }
            const ChooserSquare s = chooser.Square();
            ASSERT_GE(s.x, 0) << step;
            ASSERT_GE(s.y, 0) << step;
            ASSERT_GE(s.side, chooser.MinSide()) << step;
            ASSERT_LE(s.x + s.side, size.width) << step;
            ASSERT_LE(s.y + s.side, size.height) << step;
        }
    }
}

TEST(CropText, IsWhatTheCommandLineTakes) {
    EXPECT_EQ(CropText({12, 0, 345}), "12,0,345");
    EXPECT_EQ(ParseCropText("12,0,345"), (ChooserSquare{12, 0, 345}));
    for (const char* bad : {"", "1,2", "1,2,3,", "1,2,3,4", "-1,2,3", "a,2,3", " 1,2,3", "1,2,3 ",
                            "1,,3", "1234567890,1,1"})
        EXPECT_EQ(ParseCropText(bad), std::nullopt) << bad;
}

} // namespace
