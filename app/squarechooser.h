// The square chooser's model, shared by the Qt and Win32 dialogs: where the square lies on the
// upright photo, how the photo is fitted into the view, and what mouse, wheel and keys do to it.
// Free of any toolkit; the dialogs draw what it says and forward their events to it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "portrait/faces.h"

// The words of the chooser's face button, the same in both windows.
constexpr const char* kChooserNextFaceLabel = "Next face";
constexpr const char* kChooserNextFaceTip =
    "Moves the square to the next face found (Tab; Shift+Tab the one before)";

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

// A key as either toolkit names it, before the chooser's rules give it a meaning: each dialog
// only says which of these was pressed, with which modifiers.
enum class ChooserKeyCode {
    Left,
    Right,
    Up,
    Down,
    Plus,        // "+" or "=" on the main keyboard (Shift is how many layouts type "+")
    Minus,       // "-" or "_" on the main keyboard
    KeypadPlus,  // the keypad's "+"
    KeypadMinus, // the keypad's "-"
    Tab,         // with Shift: back
    Zoom,        // Z
    Turn,        // R; with Shift the other way
    Other,
};

struct ChooserModifiers {
    bool shift = false, control = false, alt = false;
};

// What an input did, for the dialog to repaint or act on.
enum class ChooserOutcome {
    Ignored,   // not the chooser's: the dialog's own (Enter, Esc, Alt+D, Tab without faces)
    Unchanged, // the chooser's, but nothing moved (the square at an edge)
    Square,    // the square moved or changed size
    View,      // the view zoomed or moved; the square stayed
    TurnRight, // the photo is to be turned clockwise by 90 degrees (R)
    TurnLeft,  // counter-clockwise (Shift+R)
};

// Where the refine decode stands: a finer decode for the square's size is made off the UI
// thread, one at a time; one that failed does not stop later ones for other sizes.
class ChooserRefine {
  public:
    // True when a decode for a square of side should start now: needed, none running, and
    // not the side that just failed.
    bool ShouldStart(int side, bool needed) const;
    void Started(int side);
    void Finished(bool ok);
    bool Running() const { return running_; }

  private:
    bool running_ = false;
    int side_ = 0, failedSide_ = 0;
};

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

    // A new picture (the photo turned): the square starts again, the faces are forgotten and
    // the view shows the whole picture.
    void SetPicture(int pictureWidth, int pictureHeight);

    // The view the picture is drawn into; the picture (or the part of it zoomed onto) is fitted
    // into it, centred, keeping its aspect, margin view pixels from its edges (room for the
    // corner marks). Until set, the view is the picture at full size.
    void SetView(int viewWidth, int viewHeight, int margin = 0);
    int ViewWidth() const { return viewWidth_; }
    int ViewHeight() const { return viewHeight_; }

    // Z or a double-click: a view fitted to the square with a margin around it, or back to the
    // whole picture.
    void ToggleZoom();
    bool Zoomed() const { return zoomed_; }
    // The wheel with Ctrl: the view zoomed in (positive steps) or out around the view point,
    // which stays over the same picture point. True when the view changed.
    bool ZoomAt(ChooserPoint view, double steps);
    static constexpr double kZoomFactor = 1.25;
    static constexpr double kZoomMargin = 0.6; // of the square's side, on each side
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
    // The reach and the drawn handles of the corners: kCornerReach, less on a square too small
    // in the view to leave its inside free (a quarter of its side), so that a small square
    // can always be moved by its inside.
    double CornerReach() const;
    // The side of the handle drawn at each corner, in view pixels.
    double HandleSide() const;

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

    // ---- Input as the dialogs hand it over: the one place its rules live ----

    // A key: arrows move by one pixel, ten with Shift; + and - (either keyboard's) resize by
    // kWheelFactor, the keypad's with Shift by its cube (on the main keyboard Shift types the
    // "+"); Tab and Shift+Tab step through the faces found (ignored without faces, so that it
    // moves the focus); Z zooms; R and Shift+R ask for a turn. With Ctrl or Alt a key is the
    // dialog's.
    ChooserOutcome KeyPress(ChooserKeyCode key, ChooserModifiers modifiers);
    // The wheel, in 1/120 of a notch as both toolkits count it: touchpads' fractions of a notch
    // are gathered into whole steps; with Ctrl it zooms the view around the pointer.
    ChooserOutcome WheelTurn(ChooserPoint view, int angle, ChooserModifiers modifiers);
    // A double-click in the view: zoom onto the square or back.
    ChooserOutcome DoubleClick(ChooserPoint view);

    // ---- The faces found ----

    // The squares framing the faces found, the first the default. The square moves to the
    // first when it is still where it started (the player has not moved it meanwhile).
    void SetFaces(std::vector<ChooserSquare> framed);
    bool FacesKnown() const { return facesKnown_; }
    const std::vector<ChooserSquare>& Faces() const { return faces_; }
    // Moves the square to the next (+1) or previous (-1) face; false without faces.
    bool StepFace(int direction);
    // Which face the square frames now: 1 to Faces().size(), or 0 when it frames none.
    int ChosenFace() const;
    // The line under the portraits on the faces: "Face 1 of 2 (Tab: the next)".
    std::string FaceLine() const;

  private:
    void Place(double x, double y, double side);
    void Fit();

    int width_, height_, minSide_;
    ChooserSquare square_, start_;
    int viewWidth_ = 0, viewHeight_ = 0, margin_ = 0;
    // The part of the picture the view shows, picture pixels: the whole, or a zoom.
    ChooserRect region_;
    bool zoomed_ = false;
    double wheelSteps_ = 0, zoomSteps_ = 0; // fractions of a notch not yet used
    std::vector<ChooserSquare> faces_;
    bool facesKnown_ = false;
    int lastFace_ = 0;
    double scale_ = 1;
    ChooserRect fitted_;
    ChooserGrip grip_ = ChooserGrip::None;
    ChooserPoint grabOffset_; // pointer minus the square's origin, picture pixels (Move)
    ChooserPoint anchor_;     // the corner that stays, picture pixels (corner drags)
};

// The chooser's squares for faces found in a picture of width x height: each framed as the
// portrait maker frames it.
std::vector<ChooserSquare> FramedFaces(const std::vector<faces::Face>& found, int width,
                                       int height);

// "X,Y,SIZE", the text `pomaro-cli portrait --crop` takes.
std::string CropText(const ChooserSquare& square);
// The square in such a text; nullopt when it is not three whole numbers with commas.
std::optional<ChooserSquare> ParseCropText(const std::string& text);
