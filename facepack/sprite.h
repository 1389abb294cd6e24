// Sprite frames of the face pack: a 16-byte FRAMEHEAD and a run-length stream built from
// the frame's last pixel backwards, laid out for a destination surface of a given pitch.
#pragma once

#include <cstddef>
#include <cstdint>

// The encoder's input and output descriptor.
struct SPRITESRC {
    const std::uint8_t* pixels = nullptr; // W x H palette indices, rows top to bottom
    std::uint8_t* output = nullptr;       // in: a buffer or null; out: the stream's buffer
    std::int32_t pitch = 0;               // destination surface's row distance in pixels
    std::int32_t imageWidth = 0;          // not read by the encoder
    std::int32_t imageHeight = 0;         // not read by the encoder
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;  // W
    std::int32_t height = 0; // H
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    std::int32_t key = -3; // transparent index 0..255; anything else stores every pixel
    std::int32_t outputSize = 0;
};

struct FRAMEHEAD {
    std::int16_t lastX = 0;
    std::int16_t lastY = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::uint8_t reserved[6] = {};
    std::uint16_t runCount = 0;
};
static_assert(sizeof(FRAMEHEAD) == 16);

constexpr std::size_t kFrameHeadSize = 16;
void WriteFrameHead(const FRAMEHEAD& head, std::uint8_t out[kFrameHeadSize]);
FRAMEHEAD ReadFrameHead(const std::uint8_t in[kFrameHeadSize]);

// The largest stream a W x H frame can need in either mode: 5 bytes a pixel, and 4 more a row
// for the cut runs that a one-pixel-wide frame needs at pitches above 16000.
std::size_t SpriteStreamBound(std::int32_t width, std::int32_t height);

// Encodes src.pixels into src.output (allocated with malloc, SpriteStreamBound bytes, when
// null; the caller frees it) and fills head. Returns false, with head cleared, outputSize 0
// and output untouched, for input the stream cannot describe: pitch outside 1..32000,
// W or H below 1 or above 32767, W above pitch, or no pixels.
bool EncodeSprite(SPRITESRC& src, FRAMEHEAD& head);

// Draws a frame's runs onto surface (surfaceSize bytes, rows pitch pixels apart) from the
// frame's last pixel at (lastX, lastY); positions the stream skips keep what they held.
// Returns false, having drawn the runs before it, when a run would leave the surface or the
// stream ends early.
bool DecodeSprite(const FRAMEHEAD& head, const std::uint8_t* stream, std::size_t streamSize,
                  std::uint8_t* surface, std::size_t surfaceSize, std::int32_t pitch);
