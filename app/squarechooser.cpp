// The square chooser's model: geometry, clamping and what input does to the square.
#include "app/squarechooser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "facepack/facepack.h"
#include "portrait/framing.h"
#include "portrait/pipeline.h"

// The members hold 1 only until SetPicture, which sets all the picture's state; at construction
// viewWidth_ is 0, so SetPicture ends in SetView(width_, height_) and the view starts as the
// picture at full size, scale 1.
SquareChooser::SquareChooser(int pictureWidth, int pictureHeight)
    : width_(1), height_(1), minSide_(1) {
    SetPicture(pictureWidth, pictureHeight);
}

void SquareChooser::SetPicture(int pictureWidth, int pictureHeight) {
    // Sizes below 1 become 1, so region_ is never zero wide or high and Fit never divides by zero.
    width_ = std::max(1, pictureWidth);
    height_ = std::max(1, pictureHeight);
    // For example, with a portrait size of 35 and a 30x500 picture, the square may shrink to 30
    // but no further.
    minSide_ = std::min({int{PORTRAITS[1].size}, width_, height_});
    // The same square the portrait maker takes when it finds no face.
    const auto start = ChooseSquare(width_, height_, PortraitOptions{});
    // start_ keeps this first square so that SetFaces can tell whether the player has moved it
    // since.
    square_ = start_ = {(*start)[0], (*start)[1], (*start)[2]};
    faces_.clear();
    facesKnown_ = false;
    lastFace_ = 0;
    zoomed_ = false;
    region_ = {0, 0, double(width_), double(height_)};
    grip_ = ChooserGrip::None;
    wheelSteps_ = zoomSteps_ = 0;
    // A view that was already set is refitted with its own size and margin; a new chooser gets a
    // view the size of the picture.
    if (viewWidth_ > 0)
        Fit();
    else
        SetView(width_, height_);
}

// The side is clamped first because the room left for x and y depends on it: on a 100x80 picture,
// side 90 becomes 80, and x 50 is then clamped to 0..20, giving 20.
void SquareChooser::Place(double x, double y, double side) {
    const int largest = std::min(width_, height_);
    const int s = static_cast<int>(std::clamp(std::lround(side), long{minSide_}, long{largest}));
    square_.side = s;
    square_.x = static_cast<int>(std::clamp(std::lround(x), 0L, long{width_ - s}));
    square_.y = static_cast<int>(std::clamp(std::lround(y), 0L, long{height_ - s}));
}

void SquareChooser::SetSquare(const ChooserSquare& square) {
    Place(square.x, square.y, square.side);
}

void SquareChooser::SetView(int viewWidth, int viewHeight, int margin) {
    viewWidth_ = viewWidth;
    viewHeight_ = viewHeight;
    margin_ = std::max(0, margin);
    Fit();
}

void SquareChooser::Fit() {
    // A margin wider than half the view would leave no room; at least one pixel keeps scale_
    // positive.
    const double vw = std::max(1, viewWidth_ - 2 * margin_);
    const double vh = std::max(1, viewHeight_ - 2 * margin_);
    // The smaller ratio fits the whole region. With a 200x100 view, no margin and a 400x100
    // picture, scale is 0.5, the picture is drawn 200x50 and its top is 25.
    scale_ = std::min(vw / region_.width, vh / region_.height);
    fitted_.width = width_ * scale_;
    fitted_.height = height_ * scale_;
    fitted_.left = margin_ + (vw - region_.width * scale_) / 2 - region_.left * scale_;
    fitted_.top = margin_ + (vh - region_.height * scale_) / 2 - region_.top * scale_;
}

void SquareChooser::ToggleZoom() {
    if (zoomed_) {
        zoomed_ = false;
        region_ = {0, 0, double(width_), double(height_)};
    } else {
        zoomed_ = true;
        // With kZoomMargin 0.6 the region is 2.2 sides wide and centred on the square: a side-100
        // square at (50,50) gives side 220 and left -10. The region may reach past the picture;
        // Fit centres it all the same.
        const double side = square_.side * (1 + 2 * kZoomMargin);
        region_ = {square_.x + square_.side / 2.0 - side / 2,
                   square_.y + square_.side / 2.0 - side / 2, side, side};
    }
    // Ctrl-wheel fractions gathered before the toggle would otherwise be applied to the new view.
    zoomSteps_ = 0;
    Fit();
}

bool SquareChooser::ZoomAt(ChooserPoint view, double steps) {
    if (steps == 0) return false;
    const ChooserPoint p = ToPicture(view);
    // What the view shows now, in picture pixels, scaled around the pointer's picture point.
    const ChooserPoint a = ToPicture({double(margin_), double(margin_)});
    const ChooserPoint b = ToPicture({double(viewWidth_ - margin_), double(viewHeight_ - margin_)});
    const double largest = std::max(b.x - a.x, b.y - a.y);
    // Positive steps give a factor below 1, a smaller region and so a zoom in; the pointer's
    // picture point p keeps its place because each edge moves toward p by the same factor.
    double factor = std::pow(kZoomFactor, -steps);
    // At most 16 view pixels for a picture pixel.
    const double fewest = std::max(viewWidth_, viewHeight_) / 16.0;
    // With an 800-pixel-wide view, the region is never less than 50 picture pixels across.
    if (largest * factor < fewest) factor = fewest / largest;
    const ChooserRect before = region_;
    region_ = {p.x - (p.x - a.x) * factor, p.y - (p.y - a.y) * factor, (b.x - a.x) * factor,
               (b.y - a.y) * factor};
    // Out as far as the whole picture: the whole picture, fitted as at first.
    if (region_.width >= width_ && region_.height >= height_) {
        const bool was = zoomed_;
        zoomed_ = false;
        region_ = {0, 0, double(width_), double(height_)};
        Fit();
        // True only when a zoomed view goes back to the whole picture; zooming out of an unzoomed
        // view changes nothing.
        return was;
    }
    zoomed_ = true;
    Fit();
    // The height takes the same factor as the width, so comparing the width is enough.
    return region_.left != before.left || region_.top != before.top ||
           region_.width != before.width;
}

ChooserPoint SquareChooser::ToView(ChooserPoint picture) const {
    return {fitted_.left + picture.x * scale_, fitted_.top + picture.y * scale_};
}

ChooserPoint SquareChooser::ToPicture(ChooserPoint view) const {
    return {(view.x - fitted_.left) / scale_, (view.y - fitted_.top) / scale_};
}

ChooserRect SquareChooser::SquareInView() const {
    const ChooserPoint origin = ToView({double(square_.x), double(square_.y)});
    return {origin.x, origin.y, square_.side * scale_, square_.side * scale_};
}

// A square 20 view pixels wide gets corners reaching 5 pixels into it, not 8, leaving its middle
// for moving.
double SquareChooser::CornerReach() const {
    return std::min(kCornerReach, square_.side * scale_ / 4);
}

double SquareChooser::HandleSide() const {
    return std::min(2 * kCornerReach - 4, square_.side * scale_ / 2);
}

// dx and dy are the pointer's distances into the square from each corner, negative outside. A
// corner is in reach up to kCornerReach outside and CornerReach() inside; the smallest squared
// distance wins, and on a tie the corner listed first. Without a corner, a point in the half-open
// square is Move.
ChooserGrip SquareChooser::GripAt(ChooserPoint view) const {
    const ChooserRect r = SquareInView();
    struct Corner {
        ChooserGrip grip;
        double x, y;
        int inX, inY; // which way is into the square
    };
    const Corner corners[] = {
        {ChooserGrip::TopLeft, r.left, r.top, 1, 1},
        {ChooserGrip::TopRight, r.left + r.width, r.top, -1, 1},
        {ChooserGrip::BottomLeft, r.left, r.top + r.height, 1, -1},
        {ChooserGrip::BottomRight, r.left + r.width, r.top + r.height, -1, -1}};
    // A corner reaches kCornerReach outside the square but only CornerReach() into it, so that
    // the inside of a small square still moves it. The nearest corner in reach wins.
    const double inward = CornerReach();
    ChooserGrip best = ChooserGrip::None;
    double bestDistance = 0;
    for (const Corner& c : corners) {
        const double dx = (view.x - c.x) * c.inX, dy = (view.y - c.y) * c.inY;
        if (dx > inward || dy > inward || dx < -kCornerReach || dy < -kCornerReach) continue;
        const double distance = dx * dx + dy * dy;
        if (best == ChooserGrip::None || distance < bestDistance) {
            best = c.grip;
            bestDistance = distance;
        }
    }
    if (best != ChooserGrip::None) return best;
    if (view.x >= r.left && view.x < r.left + r.width && view.y >= r.top &&
        view.y < r.top + r.height)
        return ChooserGrip::Move;
    return ChooserGrip::None;
}

// A corner press stores the opposite corner as the anchor: TopLeft on the square (10,20,30)
// anchors at (40,50). A Move press stores where in the square it grabbed.
ChooserGrip SquareChooser::Press(ChooserPoint view) {
    grip_ = GripAt(view);
    const ChooserPoint p = ToPicture(view);
    const double x = square_.x, y = square_.y, s = square_.side;
    switch (grip_) {
    case ChooserGrip::Move:
        grabOffset_ = {p.x - x, p.y - y};
        break;
    case ChooserGrip::TopLeft:
        anchor_ = {x + s, y + s};
        break;
    case ChooserGrip::TopRight:
        anchor_ = {x, y + s};
        break;
    case ChooserGrip::BottomLeft:
        anchor_ = {x + s, y};
        break;
    case ChooserGrip::BottomRight:
        anchor_ = {x, y};
        break;
    case ChooserGrip::None:
        break;
    }
    return grip_;
}

bool SquareChooser::DragTo(ChooserPoint view) {
    if (grip_ == ChooserGrip::None) return false;
    const ChooserSquare before = square_;
    const ChooserPoint p = ToPicture(view);
    if (grip_ == ChooserGrip::Move) {
        Place(p.x - grabOffset_.x, p.y - grabOffset_.y, square_.side);
        return square_ != before;
    }
    // The pointer's side of the anchor in each direction, and the room the picture leaves there.
    const bool left = grip_ == ChooserGrip::TopLeft || grip_ == ChooserGrip::BottomLeft;
    const bool up = grip_ == ChooserGrip::TopLeft || grip_ == ChooserGrip::TopRight;
    const double ax = anchor_.x, ay = anchor_.y;
    // The larger of the two distances from the anchor gives the side. With anchor (40,50) and
    // TopLeft dragged to (5,30): wanted is max(35,20) = 35, room is min(40,50) = 40, so the square
    // becomes (5,15,35). A pointer past the anchor gives a negative wish, clamped to minSide_.
    const double wanted = std::max(left ? ax - p.x : p.x - ax, up ? ay - p.y : p.y - ay);
    const double room = std::min(left ? ax : width_ - ax, up ? ay : height_ - ay);
    const double side = std::round(std::clamp(wanted, double(minSide_), std::max(room, 1.0)));
    Place(left ? ax - side : ax, up ? ay - side : ay, side);
    return square_ != before;
}

void SquareChooser::Release() {
    grip_ = ChooserGrip::None;
}

bool SquareChooser::Wheel(ChooserPoint view, double steps) {
    if (steps == 0) return false;
    const ChooserSquare before = square_;
    const ChooserPoint p = ToPicture(view);
    // Side 5 with one step: 5 / 1.1 rounds back to 5, so it is moved a pixel to 3.545, rounded to
    // 4.
    double side = square_.side * std::pow(kWheelFactor, -steps);
    // However small the step, the square changes by at least a pixel.
    if (std::lround(side) == square_.side) side += steps > 0 ? -1 : 1;
    const int largest = std::min(width_, height_);
    side = std::clamp(std::round(side), double(minSide_), double(largest));
    // u and v are where the pointer lies in the square, as fractions of its side; the new square
    // keeps that fraction: pointer at (60,60) in (50,50,20) gives u = 0.5, and side 18 gives x =
    // 51.
    const double u = (p.x - square_.x) / square_.side, v = (p.y - square_.y) / square_.side;
    Place(p.x - u * side, p.y - v * side, side);
    return square_ != before;
}

bool SquareChooser::Key(ChooserKey key, bool shift) {
    const ChooserSquare before = square_;
    const int step = shift ? 10 : 1;
    const double x = square_.x, y = square_.y, s = square_.side;
    switch (key) {
    case ChooserKey::Left:
        // Place clamps at the picture's edge, so an arrow against an edge returns false.
        Place(x - step, y, s);
        break;
    case ChooserKey::Right:
        Place(x + step, y, s);
        break;
    case ChooserKey::Up:
        Place(x, y - step, s);
        break;
    case ChooserKey::Down:
        Place(x, y + step, s);
        break;
    case ChooserKey::Grow:
    case ChooserKey::Shrink: {
        const ChooserRect r = SquareInView();
        const ChooserPoint centre{r.left + r.width / 2, r.top + r.height / 2};
        // Three steps with Shift make kWheelFactor's cube; the square's centre in view pixels is
        // the fixed point Wheel keeps.
        const double steps = (key == ChooserKey::Shrink ? 1 : -1) * (shift ? 3 : 1);
        return Wheel(centre, steps);
    }
    }
    return square_ != before;
}

ChooserOutcome SquareChooser::KeyPress(ChooserKeyCode key, ChooserModifiers modifiers) {
    if (modifiers.control || modifiers.alt) return ChooserOutcome::Ignored;
    const auto moved = [](bool changed) {
        return changed ? ChooserOutcome::Square : ChooserOutcome::Unchanged;
    };
    switch (key) {
    case ChooserKeyCode::Left:
        return moved(Key(ChooserKey::Left, modifiers.shift));
    case ChooserKeyCode::Right:
        return moved(Key(ChooserKey::Right, modifiers.shift));
    case ChooserKeyCode::Up:
        return moved(Key(ChooserKey::Up, modifiers.shift));
    case ChooserKeyCode::Down:
        return moved(Key(ChooserKey::Down, modifiers.shift));
    // Many layouts type "+" with Shift: on the main keyboard Shift is not "more".
    case ChooserKeyCode::Plus:
        return moved(Key(ChooserKey::Grow, false));
    case ChooserKeyCode::Minus:
        return moved(Key(ChooserKey::Shrink, false));
    case ChooserKeyCode::KeypadPlus:
        return moved(Key(ChooserKey::Grow, modifiers.shift));
    case ChooserKeyCode::KeypadMinus:
        return moved(Key(ChooserKey::Shrink, modifiers.shift));
    case ChooserKeyCode::Tab:
        // Ignored so the dialog can move the focus with Tab.
        if (faces_.empty()) return ChooserOutcome::Ignored;
        return moved(StepFace(modifiers.shift ? -1 : 1));
    case ChooserKeyCode::Zoom:
        ToggleZoom();
        return ChooserOutcome::View;
    case ChooserKeyCode::Turn:
        // The chooser does not turn anything itself; the dialog turns the photo.
        return modifiers.shift ? ChooserOutcome::TurnLeft : ChooserOutcome::TurnRight;
    case ChooserKeyCode::Other:
        break;
    }
    return ChooserOutcome::Ignored;
}

ChooserOutcome SquareChooser::WheelTurn(ChooserPoint view, int angle, ChooserModifiers modifiers) {
    // Touchpads send fractions of a notch: gathered into whole steps, each kind apart.
    double& gathered = modifiers.control ? zoomSteps_ : wheelSteps_;
    gathered += angle / 120.0;
    // trunc keeps the sign and leaves the rest: two events of 60 give 0.5, then 1.0 and one step;
    // -180 gives step -1 with -0.5 kept.
    const double steps = std::trunc(gathered);
    gathered -= steps;
    if (steps == 0) return ChooserOutcome::Unchanged;
    if (modifiers.control)
        return ZoomAt(view, steps) ? ChooserOutcome::View : ChooserOutcome::Unchanged;
    return Wheel(view, steps) ? ChooserOutcome::Square : ChooserOutcome::Unchanged;
}

ChooserOutcome SquareChooser::DoubleClick(ChooserPoint) {
    ToggleZoom();
    return ChooserOutcome::View;
}

void SquareChooser::SetFaces(std::vector<ChooserSquare> framed) {
    // The square moves to the first face only when the player has not moved it meanwhile.
    const bool untouched = square_ == start_;
    const ChooserSquare kept = square_;
    faces_.clear();
    for (const ChooserSquare& f : framed) {
        // Each face goes through Place so that faces_ holds squares that fit this picture and
        // MinSide(), and compare equal to square_ once it is set to one; Place writes square_,
        // hence kept.
        Place(f.x, f.y, f.side);
        faces_.push_back(square_);
    }
    square_ = kept;
    facesKnown_ = true;
    lastFace_ = 0;
    if (untouched && !faces_.empty()) {
        square_ = faces_[0];
        // lastFace_ is 1-based; 0 means none stepped to.
        lastFace_ = 1;
    }
}

bool SquareChooser::StepFace(int direction) {
    if (faces_.empty()) return false;
    const int n = static_cast<int>(faces_.size());
    // With no face framed, forward starts from 0 and lands on the first, back starts from 1 and
    // lands on the last.
    const int now = ChosenFace() ? ChosenFace() : (direction > 0 ? 0 : 1);
    // The added n keeps C++'s remainder non-negative: with n 3, from 1 back gives ((-1) % 3 + 3) %
    // 3 + 1 = 3, and from 3 forward gives 1.
    const int next = ((now - 1 + direction) % n + n) % n + 1;
    lastFace_ = next;
    const ChooserSquare before = square_;
    square_ = faces_[std::size_t(next - 1)];
    return square_ != before;
}

int SquareChooser::ChosenFace() const {
    // lastFace_ is checked first so that when two faces frame the same square, the one stepped to
    // is reported.
    if (lastFace_ > 0 && square_ == faces_[std::size_t(lastFace_ - 1)]) return lastFace_;
    for (std::size_t i = 0; i < faces_.size(); ++i)
        if (square_ == faces_[i]) return static_cast<int>(i) + 1;
    return 0;
}

std::string SquareChooser::FaceLine() const {
    if (!facesKnown_) return "Looking for faces...";
    const int n = static_cast<int>(faces_.size());
    if (n == 0) return "No face found.";
    const int chosen = ChosenFace();
    if (n == 1) return chosen ? "The face found." : "One face found (Tab: back to it).";
    if (chosen)
        return "Face " + std::to_string(chosen) + " of " + std::to_string(n) + " (Tab: the next).";
    return std::to_string(n) + " faces found (Tab: to one).";
}

bool ChooserRefine::ShouldStart(int side, bool needed) const {
    // failedSide_ blocks only a retry at the side that failed last; a success, or a failure at
    // another side, lifts it.
    return needed && !running_ && side != failedSide_;
}

void ChooserRefine::Started(int side) {
    running_ = true;
    side_ = side;
}

void ChooserRefine::Finished(bool ok) {
    running_ = false;
    failedSide_ = ok ? 0 : side_;
}

std::vector<ChooserSquare> FramedFaces(const std::vector<faces::Face>& found, int width,
                                       int height) {
    std::vector<ChooserSquare> framed;
    // The order of found is kept, so the first face found stays the default in SetFaces.
    for (const faces::Face& f : found) {
        const framing::Square s = framing::AroundFace(f, width, height);
        framed.push_back({s[0], s[1], s[2]});
    }
    return framed;
}

// For example, {12, 34, 200} gives "12,34,200".
std::string CropText(const ChooserSquare& square) {
    return std::to_string(square.x) + "," + std::to_string(square.y) + "," +
           std::to_string(square.side);
}

std::optional<ChooserSquare> ParseCropText(const std::string& text) {
    int values[3];
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != ',') return std::nullopt;
            ++at;
        }
        const std::size_t start = at;
        long value = 0;
        // Only unsigned digits are read, at most 9 to a number, so the value always fits an int; a
        // sign, a space or an empty field stops the loop at once.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 9)
            value = value * 10 + (text[at++] - '0');
        // An empty field ("1,,3") fails through at == start, a tenth digit through the digit that
        // follows.
        if (at == start || (at < text.size() && text[at] >= '0' && text[at] <= '9'))
            return std::nullopt;
        values[i] = static_cast<int>(value);
    }
    // Anything after the third number, such as a trailing comma, makes the text invalid.
    if (at != text.size()) return std::nullopt;
    return ChooserSquare{values[0], values[1], values[2]};
}
