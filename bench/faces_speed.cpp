// Finding the faces beside decoding: a 12-megapixel and a 200-megapixel JPEG, each with the
// astronaut portrait python3-skimage ships placed small in it (the face about 4 % of the
// width), written at bench time. Times the face search (its own reduced decode, the grey copy
// and the detector) in one thread's CPU time against the decode the portrait maker makes for
// the default square, and the whole `pomaro-cli portrait` of the 12-megapixel photo in wall
// time. Prints Markdown with the machine's load.
//   pomaro_faces_speed WORK_DIR POMARO_CLI
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "measure.h"
#include "portrait/faces.h"
#include "portrait/pipeline.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kAstronaut = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

struct Timing {
    double search = 0, detector = 0, decode = 0;
    std::size_t faces = 0;
    int greyWidth = 0, greyHeight = 0;
};

Timing Measure(const fs::path& photo, int runs) {
    const std::vector<std::uint8_t> bytes = bench::ReadBytes(photo);
    const std::string name = photo.string();
    std::vector<double> search, detector, decode;
    Timing t;
    for (int i = 0; i < runs; ++i) {
        std::string error;
        double start = bench::CpuMilliseconds();
        const auto found = FindPictureFaces(bytes.data(), bytes.size(), name, 0, error);
        search.push_back(bench::CpuMilliseconds() - start);
        if (!found) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
            std::exit(1);
        }
        t.faces = found->size();
        const auto picture = DecodeForFaceSearch(bytes.data(), bytes.size(), name, error);
        start = bench::CpuMilliseconds();
        faces::FindFaces(*picture);
        detector.push_back(bench::CpuMilliseconds() - start);
        const faces::GreyPicture grey = faces::ReduceToGrey(*picture);
        t.greyWidth = grey.width;
        t.greyHeight = grey.height;
        start = bench::CpuMilliseconds();
        DecodePortraitSource(bytes.data(), bytes.size(), name, 0, error);
        decode.push_back(bench::CpuMilliseconds() - start);
    }
    t.search = bench::Median(search);
    t.detector = bench::Median(detector);
    t.decode = bench::Median(decode);
    return t;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pomaro_faces_speed WORK_DIR POMARO_CLI\n");
        return 64;
    }
    const fs::path work = argv[1];
    const std::string cli = argv[2];
    fs::create_directories(work);
    if (!fs::exists(kAstronaut)) {
        std::printf("## Finding faces\n\n(%s is absent: python3-skimage)\n", kAstronaut);
        return 0;
    }
    struct Photo {
        const char* name;
        int width, height, face; // the astronaut's side: her face is about a sixth of it
        double target;           // ms of one core for the search
    } photos[] = {{"faces12.jpg", 4000, 3000, 960, 300}, {"faces200.jpg", 16320, 12240, 3900, 600}};
    for (const Photo& p : photos) {
        const fs::path path = work / p.name;
        if (fs::exists(path)) continue;
        // FFmpeg's test pattern with noise over it, so that the file holds as much to decode
        // as a photo (ImageMagick refuses sides above 16000 here).
        const std::string make =
            "ffmpeg -v error -f lavfi -i 'testsrc2=size=" + std::to_string(p.width) + "x" +
            std::to_string(p.height) + "' -i '" + kAstronaut +
            "' -filter_complex '[1:v]scale=" + std::to_string(p.face) + ":" +
            std::to_string(p.face) + "[a];[0:v][a]overlay=" + std::to_string(p.width / 2) + ":" +
            std::to_string(p.height / 3) + ",noise=alls=10:allf=t' -frames:v 1 -q:v 4 -y '" +
            path.string() + "'";
        if (std::system(make.c_str()) != 0) {
            std::fprintf(stderr, "FFmpeg could not write %s\n", path.string().c_str());
            return 1;
        }
    }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("## Finding faces\n\n");
    std::printf(
        "JPEGs written at bench time (FFmpeg): a test pattern with noise and the astronaut "
        "portrait "
        "(python3-skimage) placed in it with her face about 4 %% of the width. The search is "
        "what `portrait` and the chooser run: a decode reduced while decoding (shorter side "
        "at least %u), the grey copy (at most %d wide and %ld pixels) and the detector, in this "
        "thread's CPU time (one core), median of 5; the detector alone besides; the peer is "
        "the decode the portrait maker makes for the default square. Load average when the "
        "run began: %.2f, %.2f, %.2f on %u cores.\n\n",
        kFaceSearchShorterSide, faces::kSearchWidth, faces::kSearchMaxPixels, load[0], load[1],
        load[2], std::max(1u, unsigned(std::thread::hardware_concurrency())));
    std::printf("| photo | faces | grey copy | search | of which the detector | decode "
                "(default square) | search / decode | target | met |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
    bool met = true;
    for (const Photo& p : photos) {
        const Timing t = Measure(work / p.name, 5);
        const bool ok = t.search <= p.target && t.faces == 1;
        met = met && ok;
        std::printf(
            "| %d × %d | %zu | %d × %d | %.0f ms | %.0f ms | %.0f ms | %.2f | %.0f ms | %s |\n",
            p.width, p.height, t.faces, t.greyWidth, t.greyHeight, t.search, t.detector, t.decode,
            t.search / t.decode, p.target, ok ? "yes" : "no");
    }
    // The whole command, as a player runs it: wall time, median of 5.
    std::vector<double> wall;
    const fs::path game = work / "game";
    for (int i = 0; i < 5; ++i) {
        fs::remove_all(game);
        fs::create_directories(game);
        const std::string run = "'" + cli + "' portrait '" + (work / "faces12.jpg").string() +
                                "' '" + game.string() + "' >/dev/null 2>&1";
        const Clock::time_point start = Clock::now();
        if (std::system(run.c_str()) != 0) {
            std::fprintf(stderr, "%s failed\n", run.c_str());
            return 1;
        }
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const double whole = bench::Median(wall);
    met = met && whole <= 500;
    std::printf("\nThe whole `pomaro-cli portrait` of the 12-megapixel photo (the faces, the "
                "square's own decode at full size for a small face, both portraits and the "
                "pack): %.0f ms wall, median of 5; target 500 ms.\n\nEvery target met: %s.\n",
                whole, met ? "yes" : "no");
    return 0;
}
