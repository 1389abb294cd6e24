// The system-independent half of the GIF writer: checks the frames, then writes the encoded
// bytes beside the target and renames them over it.
#include "platform/gif.h"

#include <cstdio>

#include "platform/files.h"

namespace platform {

bool WriteAnimatedGif(const std::string& path, int width, int height,
                      const std::vector<GifFrame>& frames, std::string& error) {
    if (width < 1 || height < 1 || width > kGifMaxSide || height > kGifMaxSide) {
        error = "a GIF holds pictures of 1 to 65535 pixels a side, not " + std::to_string(width) +
                " x " + std::to_string(height);
        return false;
    }
    if (frames.empty()) {
        error = "no frames to write";
        return false;
    }
    for (const GifFrame& frame : frames)
        if (!frame.pixels || !frame.palette) {
            error = "a frame without pixels or palette";
            return false;
        }
    std::vector<std::uint8_t> gif;
    if (!EncodeAnimatedGif(width, height, frames, gif, error)) return false;

    std::string tempName;
    std::FILE* file = CreateTempBeside(path, tempName);
    if (!file) {
        error = "cannot create a file beside " + path;
        return false;
    }
    bool ok = std::fwrite(gif.data(), 1, gif.size(), file) == gif.size();
    ok = std::fflush(file) == 0 && ok;
    ok = FlushToDisk(file) && ok;
    ok = std::fclose(file) == 0 && ok;
    if (!ok || !ReplaceFile(tempName, path)) {
        DeleteFile(tempName);
        error = ok ? "cannot replace " + path : "cannot write " + path;
        return false;
    }
    error.clear();
    return true;
}

} // namespace platform
