// Quarter turns of an RGBA picture.
#include "portrait/turn.h"

#include <cstdint>
#include <cstring>
#include <utility>

void TurnClockwise(RgbaPicture& picture, int quarterTurns) {
    // Any whole number becomes 0 to 3, negatives included: -1 gives ((-1 % 4) + 4) % 4 = 3, which
    // is one quarter turn anticlockwise.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    const int w = picture.width, h = picture.height;
    // No turn, an empty picture, or fewer bytes than width * height * 4 leaves the picture
    // untouched.
    if (turns == 0 || w <= 0 || h <= 0 || picture.rgba.size() < std::size_t(w) * std::size_t(h) * 4)
        return;
    // One or three turns swap the sides; two keep them.
    const int nw = turns == 2 ? w : h, nh = turns == 2 ? h : w;
    std::vector<std::uint8_t> turned(std::size_t(w) * std::size_t(h) * 4);
    for (int ny = 0; ny < nh; ++ny) {
        for (int nx = 0; nx < nw; ++nx) {
            // Each new pixel reads its source: for one turn of a 3x2 picture, new (0, 0) comes
            // from old (0, 1), the old bottom-left corner.
            int ox, oy;
            if (turns == 1) {
                ox = ny;
                oy = h - 1 - nx;
            } else if (turns == 2) {
                ox = w - 1 - nx;
                oy = h - 1 - ny;
            } else {
                ox = w - 1 - ny;
                oy = nx;
            }
            std::memcpy(&turned[(std::size_t(ny) * nw + nx) * 4],
                        &picture.rgba[(std::size_t(oy) * w + ox) * 4], 4);
        }
    }
    picture.rgba = std::move(turned);
    picture.width = nw;
    picture.height = nh;
    // Full-size dimensions swap with the decoded ones so both pairs keep the same orientation.
    if (turns != 2) std::swap(picture.fullWidth, picture.fullHeight);
}
