// Test support: scratch folders, file helpers, outside tools run and captured, random pictures.
#include "support/fixtures.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testing_support {

// Takes the working directory before anything else, so the destructor can go back to it. The
// constructor then makes the new folder and changes into it, so relative paths in a test land
// there. If no folder can be made, it throws before the working directory changes.
ScratchDir::ScratchDir() : previous_(std::filesystem::current_path()) {
#ifdef _WIN32
    // No mkdtemp: try fresh names until create_directory makes one that was not there.
    std::random_device entropy;
    // Tries up to 100 names. create_directory returns false for a name that already exists, so a
    // collision just moves on to the next try. The mask keeps 24 bits of entropy, so the suffix is
    // a decimal number from 0 to 16777215.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const auto candidate = std::filesystem::temp_directory_path() /
                               ("pomaro-test-" + std::to_string(entropy() & 0xFFFFFFu));
        if (std::filesystem::create_directory(candidate)) path_ = candidate;
    }
    if (path_.empty()) throw std::runtime_error("cannot make a scratch folder");
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "pomaro-test-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX of the buffer in place. That is why the pattern is a
    // mutable string and path_ is read back from it afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
    std::filesystem::current_path(path_);
}

// Uses the error_code overloads so the destructor never throws. It leaves the folder before
// removing it, and any failure is silently dropped, which can leave the folder behind.
ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
}

// A missing or unreadable file yields empty Bytes rather than an error.
Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

int Run(const std::string& command) {
    const int status = std::system(command.c_str());
#ifdef _WIN32
    return status; // cmd.exe's exit code as it is
#else
    // std::system returns a wait status. A normal exit gives its code from 0 to 255, and death by
    // a signal gives -1, which no exit code equals.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

Bytes Capture(const std::string& command, int* status) {
    Bytes out;
#ifdef _WIN32
    // The reference tools are out of reach under Wine; callers skip before they get here.
    (void)command;
    if (status) *status = -1;
    return out;
#else
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return out;
    }
    std::uint8_t chunk[65536];
    // Reads until fread returns 0, at end of file or on error. pclose then waits for the command
    // and hands back its wait status.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        out.insert(out.end(), chunk, chunk + n);
    const int rc = ::pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
#endif
}

// Wraps the path in single quotes and writes each quote inside it as '\'' (close, escaped quote,
// reopen). For example, a'b becomes 'a'\''b'.
std::string Quote(const std::filesystem::path& path) {
    std::string quoted = "'";
    for (char c : path.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

namespace {

// Every frame FFmpeg decodes of a file, as raw pixels; empty when FFmpeg fails.
Bytes FfmpegRawFrames(const std::filesystem::path& file, const std::string& output) {
    int status = 0;
    // passthrough keeps each decoded frame as it comes, with none dropped or repeated to fit a
    // frame rate. A nonzero exit discards any partial output.
    Bytes out = Capture("ffmpeg -nostdin -v error -i " + Quote(file) +
                            " -fps_mode passthrough -f rawvideo " + output,
                        &status);
    if (status != 0) out.clear();
    return out;
}

} // namespace

Bytes FfmpegPal8(const std::filesystem::path& file) {
    // The output argument goes to the shell as written, so this variant also sends FFmpeg's error
    // output to /dev/null.
    return FfmpegRawFrames(file, "-pix_fmt pal8 - 2>/dev/null");
}

Bytes FfmpegRgba(const std::filesystem::path& file) {
    return FfmpegRawFrames(file, "-pix_fmt rgba -");
}

bool HaveProgram(const std::string& name) {
#ifdef _WIN32
    // The reference tools (ffmpeg, ImageMagick, netpbm) and the shell are the host's, out of
    // reach of a Windows program under Wine.
    (void)name;
    return false;
#else
    return Run("command -v " + name + " >/dev/null 2>&1") == 0;
#endif
}

// mt19937 is fully specified, so the same seed and size always give the same picture. The palette
// is drawn after the pixels, so it changes with width times height.
Picture RandomPicture(int width, int height, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (auto& v : p.pixels)
        v = static_cast<std::uint8_t>(rng());
    for (auto& v : p.palette)
        v = static_cast<std::uint8_t>(rng());
    return p;
}

BoxRecorder::BoxRecorder(bool answerYes) {
    previous_ =
        platform::SetMessageBoxPresenter([this, answerYes](const platform::MessageBoxRequest& box) {
            boxes_.push_back(box);
            // The low four bits of the style select the button set. Only a Yes/No set gets the
            // chosen answer; every other set gets OK.
            if ((box.style & 0x0F) == platform::MB_YESNO)
                return answerYes ? platform::IDYES : platform::IDNO;
            return platform::IDOK;
        });
}

BoxRecorder::~BoxRecorder() {
    // Puts back the presenter saved by the constructor, whose lambda captured this recorder.
    platform::SetMessageBoxPresenter(previous_);
}

std::filesystem::path CorpusDir() {
    // A checkout whose corpus lies elsewhere (a git worktree, say) names it in the environment.
    const char* named = std::getenv("POMARO_CORPUS_DIR");
    // An empty variable counts as unset and falls back to the built-in path.
    const std::filesystem::path dir = named && *named ? named : POMARO_CORPUS_DIR;
    return std::filesystem::is_directory(dir) ? dir : std::filesystem::path();
}

std::vector<std::string> CorpusFiles(std::initializer_list<const char*> folders) {
    std::vector<std::string> names;
    const std::filesystem::path corpus = CorpusDir();
    if (corpus.empty()) return names;
    for (const char* sub : folders) {
        std::error_code ec;
        // With the error_code overload, a missing subfolder adds no names instead of throwing.
        for (const auto& entry : std::filesystem::directory_iterator(corpus / sub, ec))
            if (entry.is_regular_file())
                names.push_back(std::string(sub) + "/" + entry.path().filename().string());
    }
    // Directory order is unspecified, so sorting keeps the parameter order the same on every run.
    std::sort(names.begin(), names.end());
    return names;
}

// For example, "pcx/a-b.pcx" becomes "pcx_a_b_pcx". Names that differ only in punctuation map to
// the same test name.
std::string FileTestName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

} // namespace testing_support
