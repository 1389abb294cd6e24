// Framing a head the way portrait photos do, from the detector's box (brows to chin).
#include "portrait/framing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace framing {

namespace {

// Proportions of the square to the detector's box, chosen by looking at the 70 x 70 and
// 35 x 35 portraits of real photos: the box is about half the square's side, and the box's
// top (the brows) lies this far down the square, which leaves the hair above and the chin
// and a little neck below.
constexpr double kSideToFace = 2.1;
constexpr double kBoxTopDown = 0.34;

std::string Text(const Square& s) {
    return std::to_string(s[0]) + "," + std::to_string(s[1]) + "," + std::to_string(s[2]);
}

} // namespace

Square CentreSquare(int width, int height) {
    const int side = std::max(1, std::min(width, height));
    // A picture taller than wide keeps its top, where a face usually is.
    return {std::max(0, (width - side) / 2), 0, side};
}

Square AroundFace(const faces::Face& face, int width, int height) {
    const int largest = std::max(1, std::min(width, height));
    const double boxSide = std::max(face.width, face.height);
    const int side =
        static_cast<int>(std::clamp<long>(std::lround(boxSide * kSideToFace), 1, long{largest}));
    const double centreX = face.left + face.width / 2.0;
    const double x = centreX - side / 2.0;
    const double y = face.top - side * kBoxTopDown;
    const long maxX = long{width} - side, maxY = long{height} - side;
    return {static_cast<int>(std::clamp<long>(std::lround(x), 0, std::max(0L, maxX))),
            static_cast<int>(std::clamp<long>(std::lround(y), 0, std::max(0L, maxY))), side};
}

Choice NthFace(const std::vector<faces::Face>& found, int n, int width, int height) {
    Choice choice;
    choice.faces = static_cast<int>(found.size());
    if (n < 1 || n > choice.faces) return choice;
    choice.face = n;
    choice.square = AroundFace(found[std::size_t(n - 1)], width, height);
    if (choice.faces == 1) {
        choice.why = "the face found";
    } else {
        const int next = n % choice.faces + 1;
        choice.why = "the face found (" + std::to_string(n) + " of " +
                     std::to_string(choice.faces) + "; --crop face:" + std::to_string(next) +
                     (choice.faces == 2 ? " for the other)" : " for the next)");
    }
    return choice;
}

Choice DefaultSquare(const std::vector<faces::Face>& found, int width, int height) {
    if (!found.empty()) return NthFace(found, 1, width, height);
    Choice choice;
    choice.square = CentreSquare(width, height);
    choice.why =
        width < height ? "no face found, the top square" : "no face found, the centre square";
    return choice;
}

std::string SquareLine(const Choice& choice) {
    return "square " + Text(choice.square) + ": " + choice.why;
}

} // namespace framing
