// An FLI/FLC or ANM animation written as a looping GIF, its frames read, scaled and encoded one
// at a time: the one way from an animation to a GIF, with one set of limits and messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/zimage.h"

namespace imageio {

// Largest factor a picture is blown up by: pixel art for a modern screen, not a resampler.
constexpr int kMaxScale = 16;

// Each pixel of a width x height picture of bytesPerPixel bytes as a scale x scale block.
std::vector<std::uint8_t> ScaleUp(const std::uint8_t* pixels, int width, int height,
                                  int bytesPerPixel, int scale);

// True when the file's own name ends in .gif, in any letter case.
bool IsGifName(const std::string& path);

// Why out must not be written, or nothing: it is one of the inputs (the same file, however
// named), or an existing file that is not a picture of out's kind (GIF for a .gif name, else
// PNG). Names in the reason are written through printable when it is given.
std::optional<std::string> OutputProblem(const std::string& out,
                                         const std::vector<std::string>& inputs,
                                         std::string (*printable)(const std::string&) = nullptr);

// The animation to write: a file, or its bytes with the type code a name would give.
struct AnimationSource {
    std::string path;
    const std::uint8_t* data = nullptr; // when set, the bytes are read instead of path
    std::size_t size = 0;
    std::int32_t type = 0;
};

enum class GifFailure {
    None,
    NotAnimation, // not an 8-bit FLI, FLC or ANM, or its first frame cannot be read
    TooLarge,     // over the GIF's sides or the bound on scaled pixels, or scale out of range
    CannotWrite,  // the output could not be written; any earlier file there is as it was
};

struct GifReport {
    GifFailure failure = GifFailure::None;
    std::string error;                     // one line on why, when failure is set
    LoadError readError = LoadError::None; // why the first frame could not be read
    std::string tolerated;                 // why only the tolerant reader takes the file, or empty
    // The frames kept after one that cannot be read, or the first frame not fully decoded.
    std::string warning;
};

// Writes every frame of the animation, read tolerantly, as a GIF that loops forever, each frame
// with its palette and delay and scaled by scale. Written beside out and renamed over it.
bool WriteAnimationGif(const AnimationSource& source, const std::string& out, int scale,
                       GifReport& report);

} // namespace imageio
