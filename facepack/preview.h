// A face pack drawn for people to look at: every frame of every record with its palette, side
// by side on one RGBA picture, positions the runs leave untouched transparent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The surface a pack's frames are laid out for, in pixels per row.
constexpr std::int32_t kPreviewPitch = 640;
// The largest pack the preview reads: the make-face job's pack is 7713 bytes.
constexpr std::size_t kMaxPreviewPackBytes = std::size_t{1} << 20;
// The most pixels the preview draws in all: the picture, and each frame's drawing surface.
constexpr std::uint64_t kMaxPreviewPixels = std::uint64_t{1} << 24;
// Transparent margin around and between the frames.
constexpr std::int32_t kPreviewGap = 8;

enum class PreviewError {
    None,
    PackTooLarge,       // more bytes than kMaxPreviewPackBytes
    NotAPack,           // not a face pack, or a damaged one
    NoFrames,           // a pack without any frame
    FrameOffSurface,    // a frame's last pixel lies outside the 640-pixel surface
    FrameClaimsTooMuch, // a frame's head claims rows its runs never reach
    DamagedRuns,        // a run leaves the frame or the stream ends early
    TooLarge,           // more than kMaxPreviewPixels in all
    OutOfMemory,
};

const char* PreviewErrorText(PreviewError error);

struct PackPreview {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgba; // width x height pixels, rows top to bottom
    PreviewError error = PreviewError::None;
};

// Draws every frame of the pack in data (size bytes), each from its frame head's last pixel
// on a surface of kPreviewPitch, the record's RGB565 palette widened to RGB. On a refusal the
// result holds the reason and no pixels.
PackPreview DrawPackPreview(const std::uint8_t* data, std::size_t size);
