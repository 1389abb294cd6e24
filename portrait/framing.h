// The square a portrait starts from: around a face found, as a portrait photo frames a head,
// or where the portrait maker has always put it when there is none.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "portrait/faces.h"

namespace framing {

// X, Y and SIZE of a square in the upright picture's full-size pixels.
using Square = std::array<int, 3>;

// The largest centred square, or the top square of a picture taller than wide.
Square CentreSquare(int width, int height);

// The square around face, in a width x height picture: the face centred across, its eyes a
// little above the middle, hair and chin inside, the face about half the square's side; as
// large as the picture allows and moved inside it.
Square AroundFace(const faces::Face& face, int width, int height);

// How the square was chosen, for the line that says so.
struct Choice {
    Square square{};
    int face = 0;    // 1 to faces: which face framed it; 0 when none did
    int faces = 0;   // how many were found
    std::string why; // "the face found (1 of 2; --crop face:2 for the other)"
};

// The default square: around the first of found (FindFaces' order: the largest, ties nearest
// the centre), or the centre square when there is none.
Choice DefaultSquare(const std::vector<faces::Face>& found, int width, int height);

// Around the n-th face of found (1: the first); nullopt-like .face == 0 when there is no such.
Choice NthFace(const std::vector<faces::Face>& found, int n, int width, int height);

// "square X,Y,SIZE: why"
std::string SquareLine(const Choice& choice);

} // namespace framing
