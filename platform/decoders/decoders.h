// What the picture decoders share inside platform/: the limit checks, the box reduction, and
// one decoder per kind. Built the same on both systems over the same libraries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/picture.h"

namespace platform::decoders {

// "W x H pixels is above the limit of N pixels", or Malformed for a side of 0.
PictureResult OverLimit(std::uint64_t w, std::uint64_t h, std::uint64_t limit);

// The largest picture at full size for a decoder that reduces while it reads.
std::uint64_t FullLimit(const PictureLimits& limits);

// The reduction the caller chose for a picture of w x h, checked: 1, 2, 4 or 8 with the
// reduced picture within the limits, or 0.
unsigned ReductionFor(std::uint64_t w, std::uint64_t h, const PictureLimits& limits);

// A picture's red, green, blue and alpha samples, each a byte `step` apart within rows
// `stride` apart: interleaved pixels or planes. No alpha: opaque.
struct PixelChannels {
    const std::uint8_t* sample[4] = {};
    std::size_t stride[4] = {};
    std::size_t step = 1;
};

// Averages d x d blocks of a picture into RGBA; blocks at the right and bottom edges average the
// pixels they have.
void BoxReduce(const PixelChannels& in, int w, int h, unsigned d, Picture& out);

PictureResult DecodePng(const std::uint8_t* data, std::size_t size, const PictureLimits& limits);
PictureResult DecodeJpeg(const std::uint8_t* data, std::size_t size, const PictureLimits& limits);
PictureResult DecodeGif(const std::uint8_t* data, std::size_t size, const PictureLimits& limits);
PictureResult DecodeWebp(const std::uint8_t* data, std::size_t size, const PictureLimits& limits);
PictureResult DecodeBmp(const std::uint8_t* data, std::size_t size, const PictureLimits& limits,
                        const PictureFacts& facts);
// libheif's, or on a Windows build without it the Windows Imaging Component's.
PictureResult DecodeHeic(const std::uint8_t* data, std::size_t size, const PictureLimits& limits);

} // namespace platform::decoders
