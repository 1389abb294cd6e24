// Finding the faces in an upright photo: a HOG detector with a linear classifier whose trained
// weights are compiled in, run on a reduced grey copy. The same pixels give the same faces, in
// the same order, on every build.
#pragma once

#include <string>
#include <vector>

#include "portrait/scaling.h"

namespace faces {

// A face: its box in the photo's full-size upright pixels (brows to chin, about square) and
// the detector's score (higher is surer).
struct Face {
    int left = 0, top = 0, width = 0, height = 0;
    double score = 0;
    bool operator==(const Face&) const = default;
};

// False in a build made without the detector: FindFaces then finds none.
bool Available();

// The grey copy the detector sees is at most kSearchWidth wide, so that a face of 4 % of a
// photo's width keeps 64 pixels, about the least the detector finds (its window is 80 pixels
// with a margin around the face), and at most kSearchMaxPixels, which bounds the time a tall
// photo takes (a 3 x 4 photo is then 1500 pixels wide: its 4 % face keeps 60 pixels).
constexpr int kSearchWidth = 1600;
constexpr long kSearchMaxPixels = 3'000'000;

// The least score a face is taken with. The detector's own threshold (0) also passes weak
// responses to textures (a suit's badge scored 0.06 where true faces score 0.5 to 2.5).
constexpr double kMinScore = 0.5;

// Every face in the picture (which may be a reduced decode of a larger photo; boxes are given
// in its full-size pixels), the largest first, equal sizes nearest the centre first. Safe to
// call from several threads at once.
std::vector<Face> FindFaces(const RgbaPicture& picture);

// The grey copy the detector sees: luma over white, reduced by area averaging to at most
// maxWidth across and maxPixels in all, keeping its aspect, never enlarged. Integer arithmetic
// throughout, so that every build sees the same grey levels.
struct GreyPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> levels;
};
GreyPicture ReduceToGrey(const RgbaPicture& picture, int maxWidth = kSearchWidth,
                         long maxPixels = kSearchMaxPixels);

// The order FindFaces gives, for a picture of width x height: larger area first, then nearer
// the centre, then the higher score, then top, then left.
void SortFaces(std::vector<Face>& found, int width, int height);

// The detector as dlib serialises it: the one FindFaces uses (embedded: true), or the one
// dlib's header makes; equal unless dlib's version changed (scripts/face-weights.sh).
std::string SerializedDetector(bool embedded);

} // namespace faces
