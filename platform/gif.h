// Writing an animated GIF: full frames of 8-bit indices, each with its own 256-colour palette
// and delay, looping forever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// Writes the frames as an animated GIF that loops forever: each frame the whole picture, with
// a local colour table and a Graphic Control Extension holding its delay. The file is written
// beside path and renamed over it, so a failed write leaves any earlier file as it was. False,
// with one line on why in error, on failure.
bool WriteAnimatedGif(const std::string& path, int width, int height,
                      const std::vector<GifFrame>& frames, std::string& error);

// The GIF's bytes in memory: what WriteAnimatedGif writes.
bool EncodeAnimatedGif(int width, int height, const std::vector<GifFrame>& frames,
                       std::vector<std::uint8_t>& gif, std::string& error);

// Encodes an animated GIF a frame at a time, handing its bytes to a sink as they are made (on
// Windows, all at End: the delays are set on the finished bytes): the pixels of one frame are
// held, not those of the animation. Implemented per system (giflib, the Windows Imaging
// Component).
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

// A GIF written frame by frame beside path and renamed over it by Finish; one not finished is
// deleted, leaving any earlier file as it was.
class GifFileWriter {
  public:
    GifFileWriter() = default;
    ~GifFileWriter();
    GifFileWriter(const GifFileWriter&) = delete;
    GifFileWriter& operator=(const GifFileWriter&) = delete;

    bool Start(const std::string& path, int width, int height, std::string& error);
    bool Add(const GifFrame& frame, std::string& error);
    bool Finish(std::string& error);

  private:
    void Abandon();

    GifEncoder encoder_;
    std::string path_, temp_;
    std::FILE* file_ = nullptr;
};

} // namespace platform
