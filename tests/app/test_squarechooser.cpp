// The square chooser's model: fitting, the starting square, what drags, the wheel and keys do,
// that no input moves the square out of the picture, and the X,Y,SIZE text.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/chooserview.h"
#include "app/squarechooser.h"
#include "support/chooser_scripts.h"

// Failures name squares as the command line does.
void PrintTo(const ChooserSquare& square, std::ostream* out) {
    *out << CropText(square);
}

namespace {

TEST(SquareChooser, StartsWhereThePortraitMakerCropsAndFitsTheView) {
    struct Case {
        int width, height, viewWidth, viewHeight, margin;
        ChooserSquare start;
        ChooserRect fitted;
    };
    const Case cases[] = {
        // Wider than tall: the centred square; fitted by height, centred across.
        {400, 300, 800, 300, 0, {50, 0, 300}, {200, 0, 400, 300}},
        // Taller than wide: the top square; fitted by width, centred down.
        {300, 400, 600, 1000, 0, {0, 0, 300}, {0, 100, 600, 800}},
        // The margin is kept on every side.
        {300, 400, 620, 1020, 10, {0, 0, 300}, {10, 110, 600, 800}},
        // Smaller than the small portrait: the whole picture, and it may stay that small.
        {20, 10, 40, 40, 0, {5, 0, 10}, {0, 10, 40, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        SquareChooser chooser(c.width, c.height);
        EXPECT_EQ(chooser.Square(), c.start);
        chooser.SetView(c.viewWidth, c.viewHeight, c.margin);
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

// ---- The rules both dialogs take from the model ----

namespace {

ChooserModifiers With(bool shift, bool control = false, bool alt = false) {
    ChooserModifiers m;
    m.shift = shift;
    m.control = control;
    m.alt = alt;
    return m;
}

} // namespace

TEST(SquareChooserInput, KeysMeanTheSameWhicheverKeyboard) {
    using K = ChooserKeyCode;
    using O = ChooserOutcome;
    struct Case {
        const char* name;
        K key;
        ChooserModifiers modifiers;
        O outcome;
        ChooserSquare after; // from 100,50,200 in a 400 x 300 picture
    } cases[] = {
        {"plus", K::Plus, With(false), O::Square, {90, 40, 220}},
        {"shift plus is still plus (Shift types it)",
         K::Plus,
         With(true),
         O::Square,
         {90, 40, 220}},
        {"keypad plus", K::KeypadPlus, With(false), O::Square, {90, 40, 220}},
        {"shift keypad plus: the cube", K::KeypadPlus, With(true), O::Square, {67, 17, 266}},
        {"minus", K::Minus, With(false), O::Square, {109, 59, 182}},
        {"shift minus is still minus", K::Minus, With(true), O::Square, {109, 59, 182}},
        {"shift keypad minus: the cube", K::KeypadMinus, With(true), O::Square, {125, 75, 150}},
        {"arrow", K::Left, With(false), O::Square, {99, 50, 200}},
        {"shift arrow", K::Up, With(true), O::Square, {100, 40, 200}},
        {"ctrl arrow is the dialog's", K::Left, With(false, true), O::Ignored, {100, 50, 200}},
        {"alt plus is the dialog's", K::Plus, With(false, false, true), O::Ignored, {100, 50, 200}},
        {"tab without faces moves the focus", K::Tab, With(false), O::Ignored, {100, 50, 200}},
        {"R turns clockwise", K::Turn, With(false), O::TurnRight, {100, 50, 200}},
        {"shift R turns back", K::Turn, With(true), O::TurnLeft, {100, 50, 200}},
        {"another key", K::Other, With(false), O::Ignored, {100, 50, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SquareChooser chooser(400, 300);
        chooser.SetView(200, 150);
        chooser.SetSquare({100, 50, 200});
        EXPECT_EQ(chooser.KeyPress(c.key, c.modifiers), c.outcome);
        EXPECT_EQ(chooser.Square(), c.after);
    }
    SquareChooser chooser(400, 300);
    chooser.SetSquare({0, 0, 100});
    EXPECT_EQ(chooser.KeyPress(K::Left, With(false)), O::Unchanged);
}

TEST(SquareChooserInput, TouchpadFractionsAreGatheredIntoSteps) {
    SquareChooser chooser(400, 300);
    chooser.SetView(200, 150);
    chooser.SetSquare({100, 50, 200});
    const ChooserPoint middle{100, 75};
    EXPECT_EQ(chooser.WheelTurn(middle, 40, {}), ChooserOutcome::Unchanged);
    EXPECT_EQ(chooser.WheelTurn(middle, 40, {}), ChooserOutcome::Unchanged);
    EXPECT_EQ(chooser.Square(), (ChooserSquare{100, 50, 200}));
    EXPECT_EQ(chooser.WheelTurn(middle, 40, {}), ChooserOutcome::Square);
    EXPECT_EQ(chooser.Square(), (ChooserSquare{109, 59, 182})); // one notch away: smaller
    EXPECT_EQ(chooser.WheelTurn(middle, -240, {}), ChooserOutcome::Square);
    EXPECT_EQ(chooser.Square().side, 220);
    // With Ctrl the view zooms instead, around the pointer; the square stays.
    const ChooserPoint at{60, 40};
    const ChooserPoint under = chooser.ToPicture(at);
    EXPECT_EQ(chooser.WheelTurn(at, 120, With(false, true)), ChooserOutcome::View);
    EXPECT_TRUE(chooser.Zoomed());
    EXPECT_EQ(chooser.Square().side, 220);
    EXPECT_NEAR(chooser.Scale(), 0.5 * SquareChooser::kZoomFactor, 1e-9);
    const ChooserPoint still = chooser.ToView(under);
    EXPECT_NEAR(still.x, at.x, 1e-9);
    EXPECT_NEAR(still.y, at.y, 1e-9);
    // Back out past the whole picture: the whole picture, fitted as at first.
    EXPECT_EQ(chooser.WheelTurn(at, -600, With(false, true)), ChooserOutcome::View);
    EXPECT_FALSE(chooser.Zoomed());
    EXPECT_DOUBLE_EQ(chooser.Scale(), 0.5);
}

// A face of 4 % of a photo's width: Z shows the square with a margin, large enough to adjust
// with visible handles; its handles never cover its middle.
TEST(SquareChooserInput, ZoomOntoASmallSquareAndItsHandles) {
    SquareChooser chooser(3000, 4000);
    chooser.SetView(480, 400, 8);
    chooser.SetSquare({1600, 1300, 240});
    const double before = chooser.SquareInView().width;
    EXPECT_LT(before, 30);
    EXPECT_LE(chooser.HandleSide(), before / 2);
    // Its middle moves it; outside a corner resizes it.
    const ChooserRect r = chooser.SquareInView();
    EXPECT_EQ(chooser.GripAt({r.left + r.width / 2, r.top + r.height / 2}), ChooserGrip::Move);
    EXPECT_EQ(chooser.GripAt({r.left - 3, r.top - 3}), ChooserGrip::TopLeft);
    EXPECT_EQ(chooser.KeyPress(ChooserKeyCode::Zoom, {}), ChooserOutcome::View);
    const ChooserRect zoomed = chooser.SquareInView();
    EXPECT_NEAR(zoomed.width, (400 - 16) / (1 + 2 * SquareChooser::kZoomMargin), 1e-6);
    EXPECT_NEAR(zoomed.left + zoomed.width / 2, 240, 1e-6);
    EXPECT_NEAR(zoomed.top + zoomed.height / 2, 200, 1e-6);
    EXPECT_DOUBLE_EQ(chooser.HandleSide(), 2 * SquareChooser::kCornerReach - 4);
    // A drag in the zoomed view moves by picture pixels at the zoomed scale.
    ASSERT_EQ(chooser.Press({240, 200}), ChooserGrip::Move);
    EXPECT_TRUE(chooser.DragTo({240 + 10 * chooser.Scale(), 200}));
    chooser.Release();
    EXPECT_EQ(chooser.Square(), (ChooserSquare{1610, 1300, 240}));
    EXPECT_EQ(chooser.DoubleClick({0, 0}), ChooserOutcome::View);
    EXPECT_FALSE(chooser.Zoomed());
    EXPECT_NEAR(chooser.SquareInView().width, before, 1e-9);
}

TEST(SquareChooserInput, TheSquareStartsOnTheFaceAndTabStepsThroughThem) {
    SquareChooser chooser(1000, 600);
    EXPECT_FALSE(chooser.FacesKnown());
    EXPECT_EQ(chooser.FaceLine(), "Looking for faces...");
    const ChooserSquare start = chooser.Square();
    const std::vector<ChooserSquare> faces = {{100, 50, 300}, {600, 100, 250}, {900, 500, 200}};
    chooser.SetFaces(faces);
    EXPECT_EQ(chooser.Square(), faces[0]);
    EXPECT_EQ(chooser.ChosenFace(), 1);
    EXPECT_EQ(chooser.FaceLine(), "Face 1 of 3 (Tab: the next).");
    // Moved inside the picture as any square is.
    EXPECT_EQ(chooser.Faces()[2], (ChooserSquare{800, 400, 200}));
    using K = ChooserKeyCode;
    EXPECT_EQ(chooser.KeyPress(K::Tab, {}), ChooserOutcome::Square);
    EXPECT_EQ(chooser.Square(), faces[1]);
    EXPECT_EQ(chooser.KeyPress(K::Tab, {}), ChooserOutcome::Square);
    EXPECT_EQ(chooser.KeyPress(K::Tab, {}), ChooserOutcome::Square);
    EXPECT_EQ(chooser.ChosenFace(), 1); // round again
    EXPECT_EQ(chooser.KeyPress(K::Tab, With(true)), ChooserOutcome::Square);
    EXPECT_EQ(chooser.ChosenFace(), 3);
    chooser.KeyPress(K::Left, {});
    EXPECT_EQ(chooser.ChosenFace(), 0);
    EXPECT_EQ(chooser.FaceLine(), "3 faces found (Tab: to one).");
    EXPECT_TRUE(chooser.StepFace(1));
    EXPECT_EQ(chooser.ChosenFace(), 1);

    // Faces found after the player moved the square leave it where the player put it.
    SquareChooser moved(1000, 600);
    moved.KeyPress(K::Right, {});
    const ChooserSquare chosen = moved.Square();
    moved.SetFaces(faces);
    EXPECT_EQ(moved.Square(), chosen);
    EXPECT_EQ(moved.ChosenFace(), 0);
    // None found: the square of before, and Tab is the dialog's again.
    SquareChooser none(1000, 600);
    none.SetFaces({});
    EXPECT_EQ(none.Square(), start);
    EXPECT_EQ(none.FaceLine(), "No face found.");
    EXPECT_EQ(none.KeyPress(K::Tab, {}), ChooserOutcome::Ignored);
    // A turned picture starts again, its faces not yet known.
    chooser.SetPicture(600, 1000);
    EXPECT_FALSE(chooser.FacesKnown());
    EXPECT_EQ(chooser.Square(), (ChooserSquare{0, 0, 600}));
}

TEST(SquareChooserInput, AFailedRefineDoesNotStopLaterOnes) {
    ChooserRefine refine;
    EXPECT_FALSE(refine.ShouldStart(500, false));
    ASSERT_TRUE(refine.ShouldStart(500, true));
    refine.Started(500);
    EXPECT_FALSE(refine.ShouldStart(300, true)); // one at a time
    refine.Finished(false);
    EXPECT_FALSE(refine.ShouldStart(500, true)); // not the same again at once
    ASSERT_TRUE(refine.ShouldStart(300, true));  // but another size
    refine.Started(300);
    refine.Finished(true);
    EXPECT_TRUE(refine.ShouldStart(500, true));
}

// The table both dialogs play: what the model makes of each script does not depend on the
// view's size, so the Qt and the Win32 dialog, whose views differ, give the same squares.
TEST(SquareChooserInput, TheDialogsScriptsGiveOneSquareWhateverTheView) {
    struct View {
        int width, height;
    } views[] = {{464, 371}, {574, 431}, {300, 200}, {1000, 700}};
    for (const auto& script : chooser_scripts::Scripts()) {
        SCOPED_TRACE(script.name);
        const ChooserSquare start{80, 0, 480};
        const ChooserSquare first =
            chooser_scripts::Replay(script, 640, 480, start, views[0].width, views[0].height);
        EXPECT_NE(first, start);
        for (const View& v : views)
            EXPECT_EQ(chooser_scripts::Replay(script, 640, 480, start, v.width, v.height), first)
                << v.width << "x" << v.height;
    }
}

TEST(ChooserCanvas, PaintsThePhotoDimmedOutsideTheSquareOverTheBackdrop) {
    // 4 x 2 pixels: opaque red, then transparent, in both rows.
    auto photo = std::make_shared<RgbaPicture>();
    photo->width = photo->fullWidth = 4;
    photo->height = photo->fullHeight = 2;
    for (int i = 0; i < 8; ++i)
        photo->rgba.insert(photo->rgba.end(),
                           {std::uint8_t(200), 0, 0, std::uint8_t(i % 4 < 2 ? 255 : 0)});
    SquareChooser chooser(4, 2);
    chooser.SetView(8, 8); // the photo 8 x 4 in the middle rows
    chooser.SetSquare({0, 0, 2});
    ChooserCanvas canvas;
    const std::vector<std::uint32_t> pixels = canvas.Paint(photo, chooser);
    ASSERT_EQ(canvas.Width(), 8);
    ASSERT_EQ(canvas.Height(), 8);
    const auto at = [&](int x, int y) { return pixels[std::size_t(y) * 8 + x]; };
    EXPECT_EQ(at(0, 0), kChooserBackdrop);
    EXPECT_EQ(at(1, 3), 0xC80000u); // in the square: as it is
    EXPECT_EQ(at(5, 3), 0x666666u); // transparent, dimmed white
    EXPECT_EQ(at(3, 5), 0xC80000u);
    EXPECT_EQ(at(4, 5), 0x666666u);
    EXPECT_EQ(at(7, 7), kChooserBackdrop);
    // The same photo after the square moved: the fitted photo is kept, the dimming follows.
    chooser.SetSquare({2, 0, 2});
    const std::vector<std::uint32_t> moved = canvas.Paint(photo, chooser);
    EXPECT_EQ(moved[3 * 8 + 5], 0xFFFFFFu);
    EXPECT_EQ(moved[3 * 8 + 1], (200u * kChooserDimFifths / 5) << 16);
}
