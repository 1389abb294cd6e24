// The system's animated GIF encoder: full frames of 8-bit indices, each with its own 256-colour
// palette and delay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct GifFrame {
    const std::uint8_t* pixels = nullptr;  // width x height palette indices, rows top to bottom
    const std::uint8_t* palette = nullptr; // 256 entries of red, green, blue
    std::uint16_t delayCentiseconds = 0;
};

// Largest width or height a GIF can hold.
constexpr int kGifMaxSide = 65535;

// Whether the system's encoder writes each frame's delay and the loop itself (giflib); where it
// does not (WIC), the bytes it hands over are timed by imageio::SetGifTiming.
extern const bool kGifEncoderWritesTiming;

// Encodes an animated GIF a frame at a time with the system's encoder, handing its bytes to a
// sink as they are made (on Windows, all at End, without the delays and the loop): the pixels of
// one frame are held, not those of the animation. Implemented per system (giflib, the Windows
// Imaging Component); image/gif_writer.h writes whole GIFs with it.
class GifEncoder {
  public:
    // Takes n bytes; false when they cannot be kept (the encoding then fails).
    using Sink = std::function<bool(const std::uint8_t* bytes, std::size_t n)>;

    GifEncoder();
    ~GifEncoder();
    GifEncoder(const GifEncoder&) = delete;
    GifEncoder& operator=(const GifEncoder&) = delete;

    // False, with one line on why in error, on failure; after a failure the encoder takes no
    // more frames.
    bool Begin(int width, int height, Sink sink, std::string& error);
    bool Add(const GifFrame& frame, std::string& error);
    bool End(std::string& error);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
