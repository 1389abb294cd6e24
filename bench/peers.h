// The peers the benchmark measures against: FFmpeg's decoders, stb_image and libswscale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

using Bytes = std::vector<std::uint8_t>;

// A file demuxed once by FFmpeg: its packets in memory and a decoder that is reused.
class FfmpegDecoder {
  public:
    explicit FfmpegDecoder(const std::string& path);
    ~FfmpegDecoder();
    FfmpegDecoder(const FfmpegDecoder&) = delete;
    FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

    bool Ok() const { return ok_; }
    // Decodes every packet with the reused context; returns the frames it gave.
    int DecodeAll();
    // Opens the file, demuxes and decodes every frame, as a program that starts from the file does.
    static int OpenAndDecode(const std::string& path);

  private:
    struct State;
    State* state_;
    bool ok_ = false;
};

// stb_image's TGA decoder; returns true when it decoded.
bool StbDecode(const Bytes& file);

// libswscale conversions of a w x h picture; the contexts are built once per size.
class SwsConvert {
  public:
    enum Kind { kPal8ToRgb565, kRgb555ToRgb565 };
    SwsConvert(Kind kind, int w, int h);
    ~SwsConvert();
    SwsConvert(const SwsConvert&) = delete;
    SwsConvert& operator=(const SwsConvert&) = delete;
    void Run(const std::uint8_t* source, const std::uint8_t* paletteRgba,
             std::uint8_t* destination);

  private:
    struct State;
    State* state_;
};

} // namespace bench
