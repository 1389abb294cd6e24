// The chooser drawn into an RGB picture: box-filtered photo, dimmed outside the square, and the
// portraits enlarged by whole numbers.
#include "app/chooserpicture.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws the square chooser and both portraits into one RGB picture without a toolkit. DrawChooser
// fills a canvas with kBackground and builds a SquareChooser from the preview's full size, the
// view size and the square. It asks that chooser where the fitted photo and the square fall in
// view coordinates. Every view pixel is then written shifted by kMargin. The photo is box-filtered
// into that area and darkened to 0.4 outside the square, then outlined and marked at its corners.
// The rendered portraits are enlarged beside it. Put is the only writer and drops any pixel off
// the canvas, so marks near an edge are clipped.
constexpr int kMargin = 8;
constexpr int kGap = 12;
constexpr int kPortraitBox = 140; // 70 x 2 and 35 x 4
constexpr std::uint8_t kBackground = 0xEE;

// Returns early for any pixel off the canvas. The byte offset (y * width + x) * 3 is computed in
// size_t so large canvases do not overflow int.
void Put(RgbImage& image, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    std::uint8_t* p = &image.rgb[(std::size_t(y) * image.width + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

// Nearest-neighbour enlargement with no smoothing: output pixel (x, y) copies source pixel (x /
// zoom, y / zoom). portrait.rgb must hold side * side * 3 bytes.
void Enlarged(RgbImage& image, const ShownPortrait& portrait, int left, int top) {
    // A side of 70 gives zoom 2 and a side of 35 gives 4. A side that does not divide the box
    // leaves room: 60 gives 2, which draws 120 pixels. A side of 0 is guarded against division by
    // zero and draws nothing.
    const int zoom = kPortraitBox / std::max(1, portrait.side);
    for (int y = 0; y < portrait.side * zoom; ++y)
        for (int x = 0; x < portrait.side * zoom; ++x) {
            const std::uint8_t* c =
                &portrait.rgb[(std::size_t(y / zoom) * portrait.side + x / zoom) * 3];
            Put(image, left + x, top + y, c[0], c[1], c[2]);
        }
}

} // namespace

RgbImage DrawChooser(const PortraitPreview& preview, const ChooserSquare& square, bool dither,
                     std::uint32_t background, int viewWidth, int viewHeight) {
    // Splits the 0xRRGGBB background into channels for compositing, e.g. 0x336699 gives 51, 102
    // and 153.
    const double under[3] = {double(background >> 16 & 255), double(background >> 8 & 255),
                             double(background & 255)};
    // The view is at least 16 x 16. With the default 480 x 360 the canvas is 8+480+12+140+8 = 648
    // wide and 8+max(360, 288)+8 = 376 high.
    viewWidth = std::max(viewWidth, 16);
    viewHeight = std::max(viewHeight, 16);
    RgbImage image;
    image.width = kMargin + viewWidth + kGap + kPortraitBox + kMargin;
    image.height = kMargin + std::max(viewHeight, 2 * kPortraitBox + kMargin) + kMargin;
    image.rgb.assign(std::size_t(image.width) * image.height * 3, kBackground);

    SquareChooser chooser(preview.FullWidth(), preview.FullHeight());
    chooser.SetView(viewWidth, viewHeight);
    chooser.SetSquare(square);
    const ChooserRect area = chooser.PictureRect();
    const ChooserRect inView = chooser.SquareInView();
    const auto photo = preview.Photo();
    // Each view pixel averages the decoded pixels under it.
    const double sx = double(photo->width) / area.width, sy = double(photo->height) / area.height;
    // The fitted area is rounded to whole view pixels. sx and sy are decoded pixels per view
    // pixel.
    const int left = static_cast<int>(std::lround(area.left));
    const int top = static_cast<int>(std::lround(area.top));
    const int width = static_cast<int>(std::lround(area.width));
    const int height = static_cast<int>(std::lround(area.height));
    for (int y = 0; y < height; ++y) {
        // Row range [y0, y1) of the photo under view row y. It always holds at least one row and
        // never passes the last. For example, with sx = 2.5, x = 1 gives x0 = 2 and x1 = ceil(5.0)
        // = 5, so columns 2 to 4 are averaged.
        const int y0 = std::min(photo->height - 1, static_cast<int>(y * sy));
        const int y1 = std::clamp(static_cast<int>(std::ceil((y + 1) * sy)), y0 + 1, photo->height);
        for (int x = 0; x < width; ++x) {
            const int x0 = std::min(photo->width - 1, static_cast<int>(x * sx));
            const int x1 =
                std::clamp(static_cast<int>(std::ceil((x + 1) * sx)), x0 + 1, photo->width);
            double sum[3] = {0, 0, 0};
            for (int v = y0; v < y1; ++v) {
                const std::uint8_t* p = &photo->rgba[(std::size_t(v) * photo->width + x0) * 4];
                for (int u = x0; u < x1; ++u, p += 4) {
                    // Each decoded pixel is blended over the background by its own alpha before
                    // averaging, so transparent parts show the background.
                    const double a = p[3] / 255.0;
                    for (int ch = 0; ch < 3; ++ch)
                        sum[ch] += a * p[ch] + (1 - a) * under[ch];
                }
            }
            const double count = double(y1 - y0) * (x1 - x0);
            // The view pixel's centre, not its corner, decides whether it lies in the square.
            const double vx = left + x + 0.5, vy = top + y + 0.5;
            const bool inside = vx >= inView.left && vx < inView.left + inView.width &&
                                vy >= inView.top && vy < inView.top + inView.height;
            // Pixels outside the square keep 40% of their brightness.
            const double keep = inside ? 1.0 : 0.4;
            Put(image, kMargin + left + x, kMargin + top + y,
                static_cast<std::uint8_t>(std::lround(sum[0] / count * keep)),
                static_cast<std::uint8_t>(std::lround(sum[1] / count * keep)),
                static_cast<std::uint8_t>(std::lround(sum[2] / count * keep)));
        }
    }
    // The square's outline and its corner marks.
    const int sl = kMargin + static_cast<int>(std::lround(inView.left));
    const int st = kMargin + static_cast<int>(std::lround(inView.top));
    // The square is at least one pixel wide, so the outline loop always draws.
    const int ss = std::max(1, static_cast<int>(std::lround(inView.width)));
    // One loop draws all four edges: top, bottom, left and right.
    for (int i = 0; i < ss; ++i) {
        Put(image, sl + i, st, 255, 255, 255);
        Put(image, sl + i, st + ss - 1, 255, 255, 255);
        Put(image, sl, st + i, 255, 255, 255);
        Put(image, sl + ss - 1, st + i, 255, 255, 255);
    }
    // As the dialogs draw them: never over the middle of a small square.
    const int half = std::clamp(static_cast<int>(chooser.HandleSide() / 2), 0, 3);
    for (const auto& [cx, cy] : {std::pair{sl, st}, std::pair{sl + ss - 1, st},
                                 std::pair{sl, st + ss - 1}, std::pair{sl + ss - 1, st + ss - 1}})
        for (int dy = -half; dy <= half && half > 0; ++dy)
            for (int dx = -half; dx <= half; ++dx) {
                // Each mark is a white square framed in black.
                const bool edge = dx == -half || dx == half || dy == -half || dy == half;
                const std::uint8_t v = edge ? 0 : 255;
                Put(image, cx + dx, cy + dy, v, v, v);
            }

    // The portraits come from the same square, dither choice and background as the picture.
    const ShownPortraits shown = preview.Render(square, dither, background);
    const int column = kMargin + viewWidth + kGap;
    Enlarged(image, shown.large, column, kMargin);
    // The small portrait sits kMargin below the large one's box, in the column to the right of the
    // view.
    Enlarged(image, shown.small, column, kMargin + kPortraitBox + kMargin);
    return image;
}
