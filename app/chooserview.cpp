// The chooser's view pixels: area averaging of the decoded photo under each view pixel.
#include "app/chooserview.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "portrait/pipeline.h"

namespace {

// The decoded pixels [first, last) under each view pixel along one axis; first == last: none.
struct Spans {
    // Computes the chooser's view pixels in two stages. The fitted photo is built only when the
    // photo, the view size or the fitted rectangle's position or width changed; otherwise the
    // cached copy is reused. SpansOf maps each view pixel along one axis to the decoded pixels
    // under it. Paint crosses the two axes' spans, averages each block composited over
    // kChooserUnderTransparent in integer arithmetic, and keeps the result in bright_, with
    // inPhoto_ marking covered pixels. Each call then rebuilds shown_ from that cache, dimming
    // only photo pixels outside the square. FindFacesToChoose runs the face search on a turned
    // photo and frames what it finds.
    std::vector<int> first, last;
};

// View pixel v covers decoded range [(v - start) * perView, (v + 1 - start) * perView). For
// example, start 10, length 50 and decodedSide 100 give perView 2. Then v = 10 covers [0, 2),
// while v = 9 (b = 0) and v = 60 (a = 100) stay empty.
Spans SpansOf(int viewSide, double fittedStart, double fittedLength, int decodedSide) {
    Spans spans;
    spans.first.assign(std::size_t(std::max(0, viewSide)), 0);
    spans.last.assign(spans.first.size(), 0);
    // A fitted length of zero or less leaves every span empty, so no photo is drawn.
    if (fittedLength <= 0) return spans;
    const double perView = decodedSide / fittedLength;
    for (int v = 0; v < viewSide; ++v) {
        const double a = (v - fittedStart) * perView, b = (v + 1 - fittedStart) * perView;
        if (b <= 0 || a >= decodedSide) continue;
        int first = static_cast<int>(std::floor(std::max(0.0, a)));
        int last = static_cast<int>(std::ceil(std::min(double(decodedSide), b)));
        // These clamps keep each span inside the photo and at least one pixel long, even when only
        // a sliver of it lies under the view pixel.
        first = std::clamp(first, 0, decodedSide - 1);
        last = std::clamp(last, first + 1, decodedSide);
        spans.first[std::size_t(v)] = first;
        spans.last[std::size_t(v)] = last;
    }
    return spans;
}

} // namespace

const std::vector<std::uint32_t>&
ChooserCanvas::Paint(const std::shared_ptr<const RgbaPicture>& photo,
                     const SquareChooser& chooser) {
    const int w = std::max(0, chooser.ViewWidth()), h = std::max(0, chooser.ViewHeight());
    const ChooserRect fitted = chooser.PictureRect();
    if (photo != photo_ || w != width_ || h != height_ || fitted.left != fitted_.left ||
        fitted.top != fitted_.top || fitted.width != fitted_.width) {
        photo_ = photo;
        width_ = w;
        height_ = h;
        fitted_ = fitted;
        // Pixels that no span reaches keep the backdrop and stay out of inPhoto_.
        bright_.assign(std::size_t(w) * std::size_t(h), kChooserBackdrop);
        inPhoto_.assign(bright_.size(), false);
        if (photo && photo->width > 0 && photo->height > 0) {
            const Spans across = SpansOf(w, fitted.left, fitted.width, photo->width);
            const Spans down = SpansOf(h, fitted.top, fitted.height, photo->height);
            for (int y = 0; y < h; ++y) {
                const int y0 = down.first[std::size_t(y)], y1 = down.last[std::size_t(y)];
                if (y0 == y1) continue;
                for (int x = 0; x < w; ++x) {
                    const int x0 = across.first[std::size_t(x)], x1 = across.last[std::size_t(x)];
                    if (x0 == x1) continue;
                    std::uint64_t sum[3] = {0, 0, 0};
                    for (int sy = y0; sy < y1; ++sy) {
                        const std::uint8_t* p =
                            &photo->rgba[(std::size_t(sy) * std::size_t(photo->width) + x0) * 4];
                        for (int sx = x0; sx < x1; ++sx, p += 4)
                            for (int c = 0; c < 3; ++c) {
                                // The shift picks red for c = 0, green for 1 and blue for 2.
                                const unsigned under =
                                    kChooserUnderTransparent >> (16 - 8 * c) & 255;
                                // Integer alpha blend, rounded. For example, p = 0, alpha 128 and
                                // under 255 give (0 + 32385 + 127) / 255 = 127.
                                sum[c] += (p[c] * p[3] + under * (255u - p[3]) + 127) / 255;
                            }
                    }
                    const std::uint64_t count = std::uint64_t(y1 - y0) * std::uint64_t(x1 - x0);
                    const std::size_t at = std::size_t(y) * std::size_t(w) + std::size_t(x);
                    // Adding count / 2 before dividing rounds the mean to nearest.
                    bright_[at] = std::uint32_t((sum[0] + count / 2) / count) << 16 |
                                  std::uint32_t((sum[1] + count / 2) / count) << 8 |
                                  std::uint32_t((sum[2] + count / 2) / count);
                    inPhoto_[at] = true;
                }
            }
        }
    }
    // The square lit, the rest of the photo dimmed.
    const ChooserRect s = chooser.SquareInView();
    // The square's edges are rounded to whole view pixels and compared half-open, so right and
    // bottom fall outside it.
    const long left = std::lround(s.left), top = std::lround(s.top);
    const long right = std::lround(s.left + s.width), bottom = std::lround(s.top + s.height);
    shown_.resize(bright_.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t at = std::size_t(y) * std::size_t(w) + std::size_t(x);
            const std::uint32_t v = bright_[at];
            // The backdrop and the pixels inside the square pass through undimmed.
            if (!inPhoto_[at] || (x >= left && x < right && y >= top && y < bottom)) {
                shown_[at] = v;
                continue;
            }
            // Each channel is scaled by kChooserDimFifths / 5; with the value 2, 200 becomes 80.
            const std::uint32_t r = (v >> 16 & 255) * kChooserDimFifths / 5;
            const std::uint32_t g = (v >> 8 & 255) * kChooserDimFifths / 5;
            const std::uint32_t b = (v & 255) * kChooserDimFifths / 5;
            shown_[at] = r << 16 | g << 8 | b;
        }
    return shown_;
}

std::vector<ChooserSquare> FindFacesToChoose(const PortraitPreview& preview, int turns) {
    std::string error;
    const auto found = FindPictureFaces(preview.Bytes().data(), preview.Bytes().size(),
                                        preview.Path(), turns, error);
    if (!found) return {};
    // Normalizes negative turns: -1 gives ((-1 % 4) + 4) % 2 = 1, so it counts as sideways.
    const bool sideways = ((turns % 4) + 4) % 2 == 1;
    // The preview's size is the upright photo's; the faces are in the turned one.
    const int upW = preview.Turns() % 2 ? preview.FullHeight() : preview.FullWidth();
    const int upH = preview.Turns() % 2 ? preview.FullWidth() : preview.FullHeight();
    return FramedFaces(*found, sideways ? upH : upW, sideways ? upW : upH);
}
