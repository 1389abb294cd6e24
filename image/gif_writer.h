// Writing an animated GIF that loops forever: the system's encoder (platform/gif.h), timed by
// the block walker where it cannot time the frames itself, into memory or a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gif.h"

namespace imageio {

using platform::GifFrame;
using platform::kGifMaxSide;

// Writes the frames as an animated GIF that loops forever: each frame the whole picture, with
// a local colour table and a Graphic Control Extension holding its delay. The file is written
// beside path and renamed over it, so a failed write leaves any earlier file as it was. False,
// with one line on why in error, on failure.
bool WriteAnimatedGif(const std::string& path, int width, int height,
                      const std::vector<GifFrame>& frames, std::string& error);

// The GIF's bytes in memory: what WriteAnimatedGif writes.
bool EncodeAnimatedGif(int width, int height, const std::vector<GifFrame>& frames,
                       std::vector<std::uint8_t>& gif, std::string& error);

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

    platform::GifEncoder encoder_;
    std::string path_, temp_;
    std::FILE* file_ = nullptr;
    // Where the encoder writes no timing: its bytes, held until Finish times them.
    std::vector<std::uint8_t> untimed_;
    std::vector<std::uint16_t> delays_;
};

} // namespace imageio
