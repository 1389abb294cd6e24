// Animation to GIF, a frame at a time, so that memory follows one frame, not the animation.
#include "image/animation_gif.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "image/animation.h"
#include "image/gif_writer.h"
#include "image/zimage.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace imageio {

// Fills each output row by repeating every source pixel scale times, then copies that row into the
// scale - 1 rows under it. For example, a 2 x 1 picture AB of 1 byte per pixel at scale 3 becomes
// the 18 bytes AAABBB AAABBB AAABBB.
std::vector<std::uint8_t> ScaleUp(const std::uint8_t* pixels, int width, int height,
                                  int bytesPerPixel, int scale) {
    const auto step = static_cast<std::size_t>(bytesPerPixel);
    const auto s = static_cast<std::size_t>(scale);
    const std::size_t rowIn = static_cast<std::size_t>(width) * step;
    const std::size_t rowOut = rowIn * s;
    std::vector<std::uint8_t> out(rowOut * static_cast<std::size_t>(height) * s);
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        std::uint8_t* row = &out[y * s * rowOut];
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x)
            for (std::size_t k = 0; k < s; ++k)
                std::memcpy(row + (x * s + k) * step, pixels + y * rowIn + x * step, step);
        // Row 0 of the block is complete by now, so the remaining rows are plain copies of it.
        for (std::size_t k = 1; k < s; ++k)
            std::memcpy(row + k * rowOut, row, rowOut);
    }
    return out;
}

// A name shorter than ".gif" cannot end in it. The tail is lower-cased first, so ".GIF" and ".Gif"
// match too.
bool IsGifName(const std::string& path) {
    const std::string name = platform::NameOf(platform::PathOf(path).filename());
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".gif";
}

// The checks run in this order: absent output, same file as an input, not a regular file, wrong
// signature. The first that applies gives the reason.
std::optional<std::string> OutputProblem(const std::string& out,
                                         const std::vector<std::string>& inputs,
                                         std::string (*printable)(const std::string&)) {
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(platform::PathOf(out), ec);
    // This uses symlink_status, not status, so a dangling link does not count as absent. It goes
    // on to the regular-file check below and is refused there.
    if (link.type() == fs::file_type::not_found) return std::nullopt;
    for (const std::string& input : inputs) {
        std::error_code same;
        // When equivalent reports an error, for example for an input that cannot be looked up,
        // that input is not taken as the same file.
        if (fs::equivalent(platform::PathOf(out), platform::PathOf(input), same) && !same)
            return "is the same file as " + (printable ? printable(input) : input) +
                   "; not replaced";
    }
    const fs::file_status status = fs::status(platform::PathOf(out), ec);
    // status follows links, so a link to a regular file passes this check and is judged by the
    // target's first bytes.
    if (status.type() != fs::file_type::regular)
        return std::string("exists and is not a regular file; not replaced");
    // Only a picture of the kind being written is replaced: anything else there is someone's
    // file.
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const unsigned char kGif[4] = {'G', 'I', 'F', '8'};
    const bool gif = IsGifName(out);
    const unsigned char* signature = gif ? kGif : kPng;
    const std::size_t length = gif ? sizeof kGif : sizeof kPng;
    unsigned char head[8] = {};
    std::FILE* file = platform::OpenRegularFile(out);
    // A file that cannot be opened, or is shorter than the signature, counts as not matching and
    // is kept.
    const bool same = file && std::fread(head, 1, length, file) == length &&
                      std::memcmp(head, signature, length) == 0;
    if (file) std::fclose(file);
    if (!same)
        return std::string(gif ? "exists and is not a GIF; not replaced"
                               : "exists and is not a PNG; not replaced");
    return std::nullopt;
}

namespace {

// Records the failure and its message and returns false, so callers can return its result
// directly.
bool Fail(GifReport& report, GifFailure failure, std::string error) {
    report.failure = failure;
    report.error = std::move(error);
    return false;
}

} // namespace

bool WriteAnimationGif(const AnimationSource& source, const std::string& out, int scale,
                       GifReport& report) {
    // Cleared first, so nothing from an earlier call's report is left behind.
    report = GifReport();
    if (source.type != IMG_FLC && source.type != IMG_ANM)
        return Fail(report, GifFailure::NotAnimation,
                    "only an FLI, FLC or ANM animation is written as a GIF");
    if (scale < 1 || scale > kMaxScale)
        return Fail(report, GifFailure::TooLarge,
                    "the scale is a whole number from 1 to " + std::to_string(kMaxScale));
    AnimationReader reader;
    std::string error;
    const bool opened = source.data
                            ? reader.Open(source.data, source.size, source.type, error, true)
                            : reader.Open(source.path.c_str(), error, true);
    // These are copied before opened is checked, so a failed open still reports them.
    report.tolerated = reader.Tolerated();
    report.readError = reader.OpenError();
    if (!opened) return Fail(report, GifFailure::NotAnimation, error);
    const std::uint64_t side = static_cast<std::uint64_t>(scale);
    const std::uint64_t width = static_cast<std::uint64_t>(reader.Width()) * side;
    const std::uint64_t height = static_cast<std::uint64_t>(reader.Height()) * side;
    // The work stays bounded as when every frame was held: at most kMaxAnimationBytes of scaled
    // pixels in all.
    const auto maxSide = static_cast<std::uint64_t>(kGifMaxSide);
    // The sides are checked first, so the product is only formed from bounded sides. For example,
    // 320 x 200 at scale 4 is 1,024,000 bytes a frame, and 512 MiB then allows up to 524 frames.
    if (width > maxSide || height > maxSide || width * height * reader.Count() > kMaxAnimationBytes)
        return Fail(report, GifFailure::TooLarge,
                    "scaled by " + std::to_string(scale) +
                        " the animation is too large for a GIF here");
    GifFileWriter gif;
    // Started only after every limit has passed, so a refused animation writes nothing.
    if (!gif.Start(out, static_cast<int>(width), static_cast<int>(height), error))
        return Fail(report, GifFailure::CannotWrite, error);
    AnimationFrame frame;
    std::vector<std::uint8_t> scaled;
    while (reader.Next(frame)) {
        const std::uint8_t* pixels = frame.pixels.data();
        // At scale 1 the frame's own pixels are passed on, with no copy.
        if (scale > 1) {
            scaled = ScaleUp(frame.pixels.data(), reader.Width(), reader.Height(), 1, scale);
            pixels = scaled.data();
        }
        if (!gif.Add({pixels, frame.palette.data(), frame.delayCentiseconds}, error))
            return Fail(report, GifFailure::CannotWrite, error);
    }
    // The warning is read after the loop, because Next sets it when it meets an unreadable frame.
    // The frames before that one have already been written.
    report.warning = reader.Warning();
    if (!gif.Finish(error)) return Fail(report, GifFailure::CannotWrite, error);
    return true;
}

} // namespace imageio
