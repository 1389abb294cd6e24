// The square chooser's model, shared by the Qt and Win32 dialogs: where the square lies on the
// upright photo, how the photo is fitted into the view, and what mouse, wheel and keys do to it.
// Free of any toolkit; the dialogs draw what it says and forward their events to it.
#pragma once

#include <array>
#include <optional>
#include <string>

// A point in view (widget) pixels or in picture pixels.
struct ChooserPoint {
    double x = 0, y = 0;
};

// The rectangle the photo fills in the view, in view pixels.
struct ChooserRect {
    double left = 0, top = 0, width = 0, height = 0;
};

// The square in the upright picture's full-size pixels, as `pomaro-cli portrait --crop` takes it.
struct ChooserSquare {
    int x = 0, y = 0, side = 0;
    bool operator==(const ChooserSquare&) const = default;
};

// What a press at a point grabs.
enum class ChooserGrip {
    None,    // outside the square: nothing moves
    Move,    // inside the square: drag moves it
    TopLeft, // a corner: drag resizes, the opposite corner stays
    TopRight,
    BottomLeft,
    BottomRight,
};

// The keys the chooser answers; anything else is the dialog's.
enum class ChooserKey { Left, Right, Up, Down, Grow, Shrink };

class SquareChooser {
  public:
    // A picture of width x height full-size upright pixels (both at least 1). The square starts
    // where the portrait maker puts it without --crop.
    SquareChooser(int pictureWidth, int pictureHeight);

    int PictureWidth() const { return width_; }
    int PictureHeight() const { return height_; }
    // The smallest side the chooser lets the square have: the small portrait's 35 pixels, or
    // the picture's shorter side when that is less.
    int MinSide() const { return minSide_; }

    const ChooserSquare& Square() const { return square_; }
    // Puts the square at x, y with side, moved and shrunk as little as needed to lie inside the
    // picture and grown to MinSide().
    void SetSquare(const ChooserSquare& square);

    // The view the picture is drawn into; the picture is fitted into it, centred, keeping its
    // aspect. Until set, the view is the picture at full size.
    void SetView(int viewWidth, int viewHeight);
    const ChooserRect& PictureRect() const { return fitted_; }
    // View pixels per picture pixel.
    double Scale() const { return scale_; }
    ChooserPoint ToView(ChooserPoint picture) const;
    ChooserPoint ToPicture(ChooserPoint view) const;
    // The square in view pixels.
    ChooserRect SquareInView() const;

    // What a press at a view point would grab: a corner within kCornerReach view pixels of it,
    // else the square's inside.
    ChooserGrip GripAt(ChooserPoint view) const;
    static constexpr double kCornerReach = 8;

    // A drag: press, moves, release. Returns what the press grabbed; None changes nothing.
    ChooserGrip Press(ChooserPoint view);
    // True when the square changed.
    bool DragTo(ChooserPoint view);
    void Release();
    bool Dragging() const { return grip_ != ChooserGrip::None; }

    // The wheel: positive steps (away from the user) shrink the square, negative ones grow it,
    // each step by kWheelFactor, keeping the picture point under the pointer where it was in
    // the square. True when the square changed.
    bool Wheel(ChooserPoint view, double steps);
    static constexpr double kWheelFactor = 1.1;

    // Arrow keys move by one picture pixel, ten with shift; Grow and Shrink (+ and -) resize
    // around the centre by kWheelFactor (shift: its cube). True when the square changed.
    bool Key(ChooserKey key, bool shift);

  private:
    void Place(double x, double y, double side);

    int width_, height_, minSide_;
    ChooserSquare square_;
    double scale_ = 1;
    ChooserRect fitted_;
    ChooserGrip grip_ = ChooserGrip::None;
    ChooserPoint grabOffset_; // pointer minus the square's origin, picture pixels (Move)
    ChooserPoint anchor_;     // the corner that stays, picture pixels (corner drags)
};

// "X,Y,SIZE", the text `pomaro-cli portrait --crop` takes.
std::string CropText(const ChooserSquare& square);
// The square in such a text; nullopt when it is not three whole numbers with commas.
std::optional<ChooserSquare> ParseCropText(const std::string& text);
