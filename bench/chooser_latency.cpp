// The square chooser's preview latency on a 12-megapixel JPEG written at bench time: from a
// mouse move (the model's drag) to both portraits as the game shows them, against remaking
// them from the file for every move as pomaro-cli portrait --crop does. Prints Markdown.
//   pomaro_chooser_latency WORK_DIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/pictureface.h"
#include "app/portraitpreview.h"
#include "app/squarechooser.h"
#include "measure.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Fractional milliseconds, so short updates keep their tenths.
double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// One row of the first table: its label and the square set before measuring.
struct Row {
    const char* what;
    ChooserSquare square;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pomaro_chooser_latency WORK_DIR\n");
        // 64 is the exit status for wrong usage.
        return 64;
    }
    const fs::path work = argv[1];
    fs::create_directories(work);
    const fs::path photo = work / "chooser12.jpg";
    // 4000 x 3000: a plasma enlarged, so that every square has colour to reduce.
    const std::string make = "/usr/bin/convert -seed 12 -size 400x300 plasma:tan-navy -resize "
                             "'4000x3000!' -quality 90 '" +
                             photo.string() + "'";
    // -seed 12 makes the plasma the same on every run, and '!' forces exactly 4000 × 3000.
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "ImageMagick could not write %s\n", photo.string().c_str());
        return 1;
    }
    // The file's bytes are kept for the peer, which remakes both portraits from memory on each
    // try.
    const std::vector<std::uint8_t> bytes = bench::ReadBytes(photo);

    std::string error;
    // Open is timed on its own: it reads and decodes the file once for the starting square.
    const Clock::time_point openStart = Clock::now();
    const auto preview = PortraitPreview::Open(photo.string(), error);
    const double openTime = Milliseconds(Clock::now() - openStart);
    if (!preview) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    std::printf("## Square chooser: preview latency\n\n");
    std::printf(
        "A 4000 × 3000 JPEG (ImageMagick, quality 90). Opening it (read and decode once for "
        "the starting square) took %.0f ms. An update is what the dialog does for a mouse "
        "move: the model's drag by one view pixel in a 560 × 440 view, then both portraits "
        "scaled, reduced to their palettes with dithering and shown through RGB565; the "
        "dialog then only paints two 140 × 140 images. Median and worst of 40 moves per "
        "square, after the decode for the square's size is held. The peer remakes both "
        "portraits from the file for each move, as `pomaro-cli portrait --crop` does. "
        "Times are the thread's CPU time (the wall clock, shown for the median, also counts "
        "whatever else the machine runs). Target: at most 50 ms per update.\n\n",
        openTime);
    std::printf("| square | decode held | update, median | update, worst | wall, median | "
                "from the file | file / update |\n|---|---:|---:|---:|---:|---:|---:|\n");
    // Squares of side 3000, 1200 and 400 pixels in the 4000 × 3000 photo.
    const Row rows[] = {{"starting square", {500, 0, 3000}},
                        {"1200 pixels", {1400, 900, 1200}},
                        {"400 pixels", {1800, 1300, 400}}};
    bool met = true;
    for (const Row& row : rows) {
        // Refine runs before the timing and holds the decode for this side, so the updates time
        // only the drag and the render.
        if (!preview->Refine(row.square.side, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        SquareChooser chooser(preview->FullWidth(), preview->FullHeight());
        chooser.SetView(560, 440);
        chooser.SetSquare(row.square);
        const ChooserRect r = chooser.SquareInView();
        // Pressing at the centre of the square as the view shows it means the following drags move
        // the square.
        ChooserPoint at{r.left + r.width / 2, r.top + r.height / 2};
        chooser.Press(at);
        std::vector<double> updates, updateCpu;
        for (int i = 0; i < 40; ++i) {
            // Each move is one view pixel: right for moves 0–9, left for 10–19, right for 20–29
            // and left for 30–39, ending where it began.
            at.x += (i / 10) % 2 ? -1 : 1;
            const double cpu = bench::CpuMilliseconds();
            const Clock::time_point start = Clock::now();
            chooser.DragTo(at);
            const ShownPortraits shown = preview->Render(chooser.Square(), true);
            updates.push_back(Milliseconds(Clock::now() - start));
            updateCpu.push_back(bench::CpuMilliseconds() - cpu);
            // A preview that is not exact is only reported; its time still counts in the row.
            if (!shown.exact) std::fprintf(stderr, "%s: preview not exact\n", row.what);
        }
        std::vector<double> remakes;
        // The peer makes three full remakes from the bytes for the last chosen square, and the
        // median of the three is used.
        for (int i = 0; i < 3; ++i) {
            PortraitFiles files;
            const double cpu = bench::CpuMilliseconds();
            MakePortraitFiles(bytes.data(), bytes.size(), photo.string(),
                              ChosenPortraitOptions(chooser.Square(), true), files);
            remakes.push_back(bench::CpuMilliseconds() - cpu);
        }
        const double median = bench::Median(updateCpu);
        const double worst = *std::max_element(updateCpu.begin(), updateCpu.end());
        const double remake = bench::Median(remakes);
        // The target is checked on the worst CPU time of each row.
        met = met && worst <= 50;
        // The last column is the remake divided by the median update: how many updates fit in the
        // time of one remake.
        std::printf("| %s (%d) | reduced %dx | %.1f ms | %.1f ms | %.1f ms | %.0f ms | %.1f |\n",
                    row.what, row.square.side, preview->ReductionFor(row.square.side), median,
                    worst, bench::Median(updates), remake, remake / median);
    }
    std::printf("\nEvery update within 50 ms: %s.\n", met ? "yes" : "no");

    // 50 megapixels: a change of the square's size that needs another scale of decode.
    const fs::path large = work / "chooser50.jpg";
    const std::string makeLarge = "/usr/bin/convert -seed 12 -size 400x300 plasma:tan-navy -resize "
                                  "'8160x6120!' -quality 90 '" +
                                  large.string() + "'";
    if (std::system(makeLarge.c_str()) != 0) return 1;
    const Clock::time_point largeStart = Clock::now();
    const auto big = PortraitPreview::Open(large.string(), error);
    const double largeOpen = Milliseconds(Clock::now() - largeStart);
    if (!big) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // WaitForDecodes returns once the background scales are decoded. largeAll counts from before
    // Open, so it includes the opening.
    big->WaitForDecodes();
    const double largeAll = Milliseconds(Clock::now() - largeStart);
    std::printf("\n### 50 megapixels: the exact preview after a change of size\n\n");
    std::printf("An 8160 × 6120 JPEG: opened (the starting square decoded) in %.0f ms; the other "
                "scales a square can need were decoded in the background by %.0f ms after the "
                "start. A change is the square set to a side that needs another scale than the "
                "one before; its latency is from the change to both exact portraits shown "
                "(Refine, then Render), thread CPU time and wall clock. Target: 50 ms.\n\n",
                largeOpen, largeAll);
    std::printf(
        "| change | scale | exact after, CPU | exact after, wall |\n|---|---:|---:|---:|\n");
    // Sides 6120, 1200, 600, 300 and 2400 in turn. Each change starts from the side before it.
    const ChooserSquare changes[] = {{1000, 0, 6120},
                                     {3000, 2000, 1200},
                                     {4000, 3000, 600},
                                     {4200, 3100, 300},
                                     {2000, 1000, 2400}};
    bool largeMet = true;
    for (const ChooserSquare& square : changes) {
        const double cpu = bench::CpuMilliseconds();
        const Clock::time_point start = Clock::now();
        // Timed from Refine through Render, so a decode at a new scale falls inside the
        // measurement.
        if (!big->Refine(square.side, error)) return 1;
        const ShownPortraits shown = big->Render(square, true);
        const double spentCpu = bench::CpuMilliseconds() - cpu;
        const double spentWall = Milliseconds(Clock::now() - start);
        if (!shown.exact) std::fprintf(stderr, "%d: preview not exact\n", square.side);
        // A change passes only when its portraits are exact and it took at most 50 ms of CPU.
        largeMet = largeMet && shown.exact && spentCpu <= 50;
        std::printf("| to %d pixels | 1/%d | %.1f ms | %.1f ms |\n", square.side,
                    big->ReductionFor(square.side), spentCpu, spentWall);
    }
    std::printf("\nEvery change exact within 50 ms: %s.\n", largeMet ? "yes" : "no");
    // The exit status is 0 whether or not the targets were met; only the printed lines say so.
    return 0;
}
