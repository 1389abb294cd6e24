// The square chooser's model: geometry, clamping and what input does to the square.
#include "app/squarechooser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "facepack/facepack.h"
#include "portrait/pipeline.h"

SquareChooser::SquareChooser(int pictureWidth, int pictureHeight)
    : width_(std::max(1, pictureWidth)), height_(std::max(1, pictureHeight)),
      minSide_(std::min({int{PORTRAITS[1].size}, width_, height_})) {
    // The same square the portrait maker takes when given none.
    const auto start = ChooseSquare(width_, height_, PortraitOptions{});
    square_ = {(*start)[0], (*start)[1], (*start)[2]};
    SetView(width_, height_);
}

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
    margin = std::max(0, margin);
    const double vw = std::max(1, viewWidth - 2 * margin);
    const double vh = std::max(1, viewHeight - 2 * margin);
    scale_ = std::min(vw / width_, vh / height_);
    fitted_.width = width_ * scale_;
    fitted_.height = height_ * scale_;
    fitted_.left = margin + (vw - fitted_.width) / 2;
    fitted_.top = margin + (vh - fitted_.height) / 2;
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

ChooserGrip SquareChooser::GripAt(ChooserPoint view) const {
    const ChooserRect r = SquareInView();
    struct Corner {
        ChooserGrip grip;
        double x, y;
    };
    const Corner corners[] = {{ChooserGrip::TopLeft, r.left, r.top},
                              {ChooserGrip::TopRight, r.left + r.width, r.top},
                              {ChooserGrip::BottomLeft, r.left, r.top + r.height},
                              {ChooserGrip::BottomRight, r.left + r.width, r.top + r.height}};
    // The nearest corner in reach wins: on a tiny square the reaches overlap.
    ChooserGrip best = ChooserGrip::None;
    double bestDistance = 0;
    for (const Corner& c : corners) {
        const double dx = std::abs(view.x - c.x), dy = std::abs(view.y - c.y);
        if (dx > kCornerReach || dy > kCornerReach) continue;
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
    double side = square_.side * std::pow(kWheelFactor, -steps);
    // However small the step, the square changes by at least a pixel.
    if (std::lround(side) == square_.side) side += steps > 0 ? -1 : 1;
    const int largest = std::min(width_, height_);
    side = std::clamp(std::round(side), double(minSide_), double(largest));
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
        const double steps = (key == ChooserKey::Shrink ? 1 : -1) * (shift ? 3 : 1);
        return Wheel(centre, steps);
    }
    }
    return square_ != before;
}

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
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 9)
            value = value * 10 + (text[at++] - '0');
        if (at == start || (at < text.size() && text[at] >= '0' && text[at] <= '9'))
            return std::nullopt;
        values[i] = static_cast<int>(value);
    }
    if (at != text.size()) return std::nullopt;
    return ChooserSquare{values[0], values[1], values[2]};
}
