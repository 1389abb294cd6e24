// The system-independent half of the GIF writer: checks the frames, then writes the encoded
// bytes through the durable replace.
#include "platform/gif.h"

#include "platform/files.h"

namespace platform {

bool WriteAnimatedGif(const std::string& path, int width, int height,
                      const std::vector<GifFrame>& frames, std::string& error) {
    // A GIF stores each side in 16 bits, so 0, a negative size or 65536 is refused before anything
    // is encoded.
    if (width < 1 || height < 1 || width > kGifMaxSide || height > kGifMaxSide) {
        error = "a GIF holds pictures of 1 to 65535 pixels a side, not " + std::to_string(width) +
                " x " + std::to_string(height);
        return false;
    }
    if (frames.empty()) {
        error = "no frames to write";
        return false;
    }
    // The encoder reads both pointers of every frame, so one null frame rejects the whole
    // animation.
    for (const GifFrame& frame : frames)
        if (!frame.pixels || !frame.palette) {
            error = "a frame without pixels or palette";
            return false;
        }
    std::vector<std::uint8_t> gif;
    // On failure, error keeps the words EncodeAnimatedGif left in it.
    if (!EncodeAnimatedGif(width, height, frames, gif, error)) return false;

    const ReplaceOutcome outcome = ReplaceFileContents(path, gif.data(), gif.size());
    if (!outcome.Done()) {
        // Create and write failures get their own words; any other failed step of the replace
        // reads as "cannot replace".
        error = outcome.step == ReplaceStep::kCreate  ? "cannot create a file beside " + path
                : outcome.step == ReplaceStep::kWrite ? "cannot write " + path
                                                      : "cannot replace " + path;
        return false;
    }
    // Cleared so that success always leaves error empty.
    error.clear();
    return true;
}

} // namespace platform
