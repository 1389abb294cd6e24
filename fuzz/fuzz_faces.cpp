// The face finder and the square choice on pictures of random sizes and contents: every box
// the finder gives lies in the picture, in FindFaces' order, and every square chosen from them
// lies inside the picture with a side of at least one pixel.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "portrait/faces.h"
#include "portrait/framing.h"
#include "portrait/pipeline.h"
#include "portrait/turn.h"

namespace {

void CheckSquare(const std::array<int, 3>& s, int width, int height) {
    if (s[2] < 1 || s[0] < 0 || s[1] < 0 || s[0] + s[2] > width || s[1] + s[2] > height)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 7) return 0;
    // Width and height up to 200 decoded pixels (the detector needs 80), a full size up to 4 times
    // that (a reduced decode), the turns and the face asked for.
    const int width = 1 + ((data[0] | data[1] << 8) % 200);
    const int height = 1 + ((data[2] | data[3] << 8) % 200);
    const int reduction = 1 + (data[4] & 3);
    const int turns = data[4] >> 2 & 3;
    const int faceAsked = 1 + (data[5] & 3);
    const bool centre = data[5] & 4;
    const std::uint8_t* pixels = data + 6;
    const std::size_t count = size - 6;
    RgbaPicture picture;
    picture.width = width;
    picture.height = height;
    picture.fullWidth = width * reduction;
    picture.fullHeight = height * reduction;
    picture.rgba.resize(std::size_t(width) * std::size_t(height) * 4);
    // The bytes given, repeated over the picture.
    for (std::size_t i = 0; i < picture.rgba.size(); ++i)
        picture.rgba[i] = pixels[i % count];
    TurnClockwise(picture, turns);
    const int fw = picture.fullWidth, fh = picture.fullHeight;
    const std::vector<faces::Face> found = faces::FindFaces(picture);
    for (const faces::Face& f : found)
        if (f.width < 1 || f.height < 1 || f.left < 0 || f.top < 0 || f.left + f.width > fw ||
            f.top + f.height > fh || f.score < faces::kMinScore)
            std::abort();
    std::vector<faces::Face> sorted = found;
    faces::SortFaces(sorted, fw, fh);
    if (sorted != found) std::abort();
    PortraitOptions options;
    options.face = faceAsked;
    if (centre) options.rule = SquareRule::Centre;
    const framing::Choice choice = ChooseSquareAmong(fw, fh, found, options);
    if (choice.why.empty() !=
        (choice.face == 0 && !centre && !found.empty() && faceAsked > int(found.size())))
        std::abort();
    if (!choice.why.empty()) CheckSquare(choice.square, fw, fh);
    for (const faces::Face& f : found)
        CheckSquare(framing::AroundFace(f, fw, fh), fw, fh);
    // A box from anywhere, the detector's or not, frames a square inside the picture.
    const faces::Face any{int(data[0]) * 7 - 300, int(data[2]) * 7 - 300, 1 + data[1] * 9,
                          1 + data[3] * 9, 1};
    CheckSquare(framing::AroundFace(any, fw, fh), fw, fh);
    return 0;
}
