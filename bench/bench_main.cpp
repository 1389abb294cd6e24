// Measures the readers, the converter and the make-face job side by side with their peers, on
// the same bytes in one run. Inputs are written at start by ImageMagick; animations come from
// the sample corpus beside the checkout.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "facepack/facepack.h"
#include "image/zimage.h"
#include "peers.h"

namespace fs = std::filesystem;
using bench::Bytes;

namespace {

struct Input {
    std::string name; // shown in the results
    fs::path path;    // a plain file name inside the work folder
    Bytes bytes;
    std::int64_t pixelsPerDecode = 0; // every frame's pixels
    std::int64_t outputBytes = 0;     // bytes the loader hands back over all frames
    bool tolerant = false;            // only tolerant reading takes it (as many real flics)
};

// main sets this once to the temporary folder, and RegisterMakeFace builds its face folder inside
// it.
fs::path WorkDir;

// A file that can't be opened gives an empty vector.
Bytes ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True only for exit status 0, so a missing tool or a failed command drops that input.
bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Decodes every frame from the bytes in memory into the caller's buffer; returns the frames.
int DecodeFrames(ZIMAGE& image, const Bytes& bytes, std::int32_t type, std::uint8_t* pixels,
                 const LoadOptions& options = {}) {
    // The first frame comes from LoadFromMemory. PCX and TGA hold one picture and stop there. FLC
    // goes on with ReadFLC and every other type with ReadANM, until a call returns null. Every
    // frame goes into the caller's pixels, so the timed loop allocates nothing.
    int frames = 0;
    for (std::uint8_t* p =
             image.LoadFromMemory(bytes.data(), bytes.size(), type, pixels, options, nullptr);
         p; p = type == IMG_FLC ? image.ReadFLC(pixels) : image.ReadANM(pixels)) {
        ++frames;
        if (type == IMG_PCX || type == IMG_TGA) break;
    }
    return frames;
}

// A caller's buffer in use, as a player's frame buffer is: its pages are not faulted in inside
// the timed loop (a picture of 200 MB gives a single iteration a repetition).
std::uint8_t* InUseBuffer(std::size_t bytes) {
    // memset touches every page, so the page faults happen here rather than in the timing. The
    // buffer is freed with std::free.
    auto* p = static_cast<std::uint8_t*>(std::malloc(bytes));
    if (p) std::memset(p, 0, bytes);
    return p;
}

std::int32_t TypeOf(const fs::path& p) {
    ZIMAGE probe;
    return probe.GetImageType(p.string().c_str());
}

// Fills in the pixel counts by one decode through the loader, tolerant when the exact reader
// refuses the file.
bool Measure(Input& in) {
    // Load with no buffer allocates one, and it is freed below. frameBytes rounds bpp up to whole
    // bytes: 640 × 480 at 24 bits gives 921600, and at 15 bits 614400. Later frames are read into
    // the same buffer while fp is open. A 10-frame 320 × 200 animation gives pixelsPerDecode
    // 640000.
    ZIMAGE image;
    std::uint8_t* pixels = image.Load(in.path.string().c_str(), nullptr, {}, nullptr);
    if (!pixels) {
        // tolerant is set before the retry, so the benchmarks use whichever reading succeeded
        // here.
        in.tolerant = true;
        pixels = image.Load(in.path.string().c_str(), nullptr, LoadOptions{true}, nullptr);
    }
    if (!pixels) return false;
    const std::int64_t frameBytes =
        static_cast<std::int64_t>(image.width) * image.height * ((image.bpp + 7) / 8);
    std::int64_t frames = 1;
    while (image.fp && (image.type == IMG_FLC ? image.ReadFLC(pixels) : image.ReadANM(pixels)))
        ++frames;
    std::free(pixels);
    in.pixelsPerDecode = static_cast<std::int64_t>(image.width) * image.height * frames;
    in.outputBytes = frameBytes * frames;
    return true;
}

std::vector<Input> MakeInputs() {
    std::vector<Input> inputs;
    const char* convert = "/usr/bin/convert";
    const struct { int w, h; } sizes[] = {{35, 35}, {70, 70}, {640, 480}, {2048, 2048}};
    for (const auto& s : sizes) {
        const std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
        const std::string flat = std::string(convert) + " -size " + size + " gradient:skyblue-navy";
        const std::string noisy =
            std::string(convert) + " -size " + size + " xc:gray +noise Random";
        const struct {
            std::string name, command;
        } files[] = {
            {"pcx-flat-" + size,
             flat + " -colors 16 -type palette -depth 8 pcx-flat-" + size + ".pcx"},
            {"pcx-noisy-" + size, "pgmnoise " + std::to_string(s.w) + " " + std::to_string(s.h) +
                                      " | ppmtopcx -8bit > pcx-noisy-" + size + ".pcx"},
            {"tga-flat-" + size,
             flat + " -type truecolor -compress None tga-flat-" + size + ".tga"},
            {"tga-noisy-" + size,
             noisy + " -type truecolor -compress None tga-noisy-" + size + ".tga"},
            {"tgarle-flat-" + size,
             flat + " -type truecolor -compress RLE tgarle-flat-" + size + ".tga"},
            {"tgarle-noisy-" + size,
             noisy + " -type truecolor -compress RLE tgarle-noisy-" + size + ".tga"},
        };
        for (const auto& f : files) {
            // The redirect is added here and not to command, so the output file name stays the
            // command's last word. "… tga-flat-35x35.tga" gives "tga-flat-35x35.tga", and the
            // netpbm line's "> pcx-noisy-35x35.pcx" gives "pcx-noisy-35x35.pcx".
            if (!Shell(f.command + " 2>/dev/null")) continue;
            Input in;
            in.name = f.name;
            in.path = f.command.substr(f.command.rfind(' ') + 1);
            inputs.push_back(std::move(in));
        }
    }
    // Larger raw pictures than ImageMagick makes in its default memory limits, for Load's time
    // per pixel where a fresh buffer is no longer taken from the heap's reuse: written here as
    // ImageMagick writes the smaller ones (rows bottom up), of noise.
    for (const int side : {4096, 8192}) {
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        Input in;
        in.name = "tga-noisy-" + size;
        in.path = in.name + ".tga";
        // The 18-byte header is followed by 3 bytes per pixel: 4096 gives 18 + 3 × 4096 × 4096 =
        // 50331666 bytes. Bytes not set below stay zero.
        Bytes file(18 + std::size_t{3} * side * side);
        file[2] = 2; // uncompressed true colour
        // Width and height are little-endian: 4096 is stored as 0x00, 0x10 and 8192 as 0x00, 0x20.
        file[12] = static_cast<std::uint8_t>(side), file[13] = static_cast<std::uint8_t>(side >> 8);
        file[14] = static_cast<std::uint8_t>(side), file[15] = static_cast<std::uint8_t>(side >> 8);
        file[16] = 24;
        // A fixed seed and the top byte of each linear congruential step give the same noise on
        // every run.
        std::uint32_t seed = 12345;
        for (std::size_t i = 18; i < file.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            file[i] = static_cast<std::uint8_t>(seed >> 24);
        }
        std::ofstream(in.path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
        inputs.push_back(std::move(in));
    }
    // The corpus is optional; a type's folder that isn't there is skipped.
    const fs::path corpus = fs::path(POMARO_SOURCE_DIR) / ".." / "shared" / "corpus";
    for (const char* dir : {"fli", "flc", "anm"}) {
        if (!fs::is_directory(corpus / dir)) continue;
        for (const auto& e : fs::directory_iterator(corpus / dir)) {
            // The extension is lowercased, so ".FLC" becomes ".flc". The index taken from
            // inputs.size() gives each copy a unique name.
            std::string ext = e.path().extension().string();
            for (char& c : ext)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            Input in;
            in.name = std::string(dir) + "-" + e.path().stem().string();
            in.path = "anim-" + std::to_string(inputs.size()) + ext;
            fs::copy_file(e.path(), in.path, fs::copy_options::overwrite_existing);
            inputs.push_back(std::move(in));
        }
    }
    std::vector<Input> usable;
    // Each input's bytes are read first for the decode-from-memory benchmarks. Inputs that neither
    // exact nor tolerant loading accepts are dropped.
    for (Input& in : inputs) {
        in.bytes = ReadAll(in.path);
        if (Measure(in)) usable.push_back(std::move(in));
    }
    return usable;
}

// The lambdas keep a pointer to each Input, so the vector must stay alive and unchanged until the
// runs end; main keeps it in a static.
void RegisterReaders(const std::vector<Input>& inputs) {
    for (const Input& in : inputs) {
        const std::int32_t type = TypeOf(in.path);
        const Input* input = &in;
        benchmark::RegisterBenchmark(
            ("decode/pomaro/" + in.name).c_str(), [input, type](benchmark::State& state) {
                // Each benchmark run gets a fresh image object and one buffer, sized to
                // outputBytes plus 16 bytes and reused by every iteration.
                ZIMAGE image;
                std::uint8_t* pixels =
                    InUseBuffer(static_cast<std::size_t>(input->outputBytes) + 16);
                for (auto _ : state)
                    benchmark::DoNotOptimize(DecodeFrames(image, input->bytes, type, pixels,
                                                          LoadOptions{input->tolerant}));
                std::free(pixels);
                state.SetItemsProcessed(state.iterations() * input->pixelsPerDecode);
            });
        // The same decode with tolerant reading on: on files the exact reader takes it should
        // cost nothing (one header look before the exact reader runs).
        if (!in.tolerant)
            benchmark::RegisterBenchmark(
                ("decode/tolerant/" + in.name).c_str(), [input, type](benchmark::State& state) {
                    ZIMAGE image;
                    std::uint8_t* pixels =
                        InUseBuffer(static_cast<std::size_t>(input->outputBytes) + 16);
                    for (auto _ : state)
                        benchmark::DoNotOptimize(
                            DecodeFrames(image, input->bytes, type, pixels, LoadOptions{true}));
                    std::free(pixels);
                    state.SetItemsProcessed(state.iterations() * input->pixelsPerDecode);
                });
        // The ffmpeg peer opens the file once, here at registration. Only inputs it can open get
        // an ffmpeg row.
        auto ffmpeg = std::make_shared<bench::FfmpegDecoder>(in.path.string());
        if (ffmpeg->Ok())
            benchmark::RegisterBenchmark(
                ("decode/ffmpeg/" + in.name).c_str(), [input, ffmpeg](benchmark::State& state) {
                    for (auto _ : state)
                        benchmark::DoNotOptimize(ffmpeg->DecodeAll());
                    state.SetItemsProcessed(state.iterations() * input->pixelsPerDecode);
                });
        // The stb peer is measured only on TGA inputs.
        if (type == IMG_TGA)
            benchmark::RegisterBenchmark(
                ("decode/stb/" + in.name).c_str(), [input](benchmark::State& state) {
                    for (auto _ : state)
                        benchmark::DoNotOptimize(bench::StbDecode(input->bytes));
                    state.SetItemsProcessed(state.iterations() * input->pixelsPerDecode);
                });
        benchmark::RegisterBenchmark(
            ("decode/memcpy/" + in.name).c_str(), [input](benchmark::State& state) {
                // Copies outputBytes, the bytes the loader writes for this input, as the floor for
                // any decode of it.
                Bytes from(static_cast<std::size_t>(input->outputBytes), 1), to(from.size());
                for (auto _ : state) {
                    std::memcpy(to.data(), from.data(), from.size());
                    benchmark::ClobberMemory();
                }
                state.SetItemsProcessed(state.iterations() * input->pixelsPerDecode);
            });
        benchmark::RegisterBenchmark(
            ("load/pomaro/" + in.name).c_str(), [input](benchmark::State& state) {
                ZIMAGE image;
                for (auto _ : state) {
                    std::uint8_t* pixels = image.Load(input->path.string().c_str(), nullptr,
                                                      LoadOptions{input->tolerant}, nullptr);
                    while (
                        pixels && image.fp &&
                        (image.type == IMG_FLC ? image.ReadFLC(pixels) : image.ReadANM(pixels))) {
                    }
                    std::free(pixels);
                }
                state.SetItemsProcessed(state.iterations() * input->pixelsPerDecode);
            });
        benchmark::RegisterBenchmark(
            ("load/ffmpeg/" + in.name).c_str(), [input](benchmark::State& state) {
                for (auto _ : state)
                    benchmark::DoNotOptimize(
                        bench::FfmpegDecoder::OpenAndDecode(input->path.string()));
                state.SetItemsProcessed(state.iterations() * input->pixelsPerDecode);
            });
    }
}

// The hostile files that claim huge pictures: refused from the header, before any allocation.
void RegisterRefusals() {
    // Files not present are skipped. "pcx/tiny-claims-huge.pcx" is named "tiny-claims-huge-pcx"
    // and copied into the work folder as "bomb-tiny-claims-huge-pcx.pcx".
    const fs::path hostile = fs::path(POMARO_SOURCE_DIR) / "tests" / "hostile";
    for (const char* bomb :
         {"pcx/tiny-claims-huge.pcx", "pcx/tiny-claims-8k.pcx", "tga/tiny-claims-huge.tga",
          "tga/rle-tiny-claims-huge.tga", "flc/tiny-claims-huge.flc", "anm/tiny-claims-huge.anm"}) {
        const fs::path source = hostile / bomb;
        if (!fs::exists(source)) continue;
        const std::string name =
            fs::path(bomb).stem().string() + "-" + fs::path(bomb).parent_path().string();
        const std::string local = "bomb-" + name + source.extension().string();
        fs::copy_file(source, local, fs::copy_options::overwrite_existing);
        benchmark::RegisterBenchmark(
            ("refuse/pomaro/" + name).c_str(), [local](benchmark::State& state) {
                ZIMAGE image;
                for (auto _ : state) {
                    std::uint8_t* pixels = image.Load(local.c_str(), nullptr, {}, nullptr);
                    // Getting a pixel buffer back means the header check let the file through, so
                    // the run is marked failed.
                    if (pixels) state.SkipWithError("a bomb was loaded");
                    std::free(pixels);
                }
            });
    }
}

void RegisterMakeFace() {
    // This setup runs each time the benchmark function runs, outside the timed loop. The job runs
    // with the face folder as the current folder, holding the two example portraits. The presenter
    // answers IDOK at once, so no box waits for a player. Items are both portraits' pixels: 70 ×
    // 70 + 35 × 35 = 6125.
    benchmark::RegisterBenchmark("makeface/pomaro/examples", [](benchmark::State& state) {
        const fs::path folder = WorkDir / "face";
        fs::create_directories(folder);
        for (const char* name : {"pic_h01.pcx", "pic_h02.pcx"})
            fs::copy_file(fs::path(POMARO_SOURCE_DIR) / "examples" / name, folder / name,
                          fs::copy_options::overwrite_existing);
        const fs::path previous = fs::current_path();
        fs::current_path(folder);
        platform::SetMessageBoxPresenter(
            [](const platform::MessageBoxRequest&) { return platform::IDOK; });
        ZIMAGE image;
        for (auto _ : state)
            benchmark::DoNotOptimize(MakeFace(nullptr, image));
        fs::current_path(previous);
        state.SetItemsProcessed(state.iterations() * (70 * 70 + 35 * 35));
    });
}

} // namespace

// Defined in bench_convert.cpp.
void RegisterConverterBenchmarks();

int main(int argc, char** argv) {
    // mkdtemp fills in the XXXXXX, and the program exits with 2 when it can't.
    char pattern[] = "/tmp/pomaro-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 2;
    WorkDir = pattern;
    const fs::path previous = fs::current_path();
    // From here on the work folder is current, so the relative names that MakeInputs and
    // RegisterRefusals write land in it.
    fs::current_path(WorkDir);
    // Static, because the registered benchmarks hold pointers into it until the process ends.
    static const std::vector<Input> inputs = MakeInputs();
    RegisterReaders(inputs);
    RegisterConverterBenchmarks();
    RegisterRefusals();
    RegisterMakeFace();
    // Initialize reads the benchmark flags, such as a filter, after every benchmark is registered.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The earlier folder is restored before the work folder is removed.
    fs::current_path(previous);
    fs::remove_all(WorkDir);
    return 0;
}
