// PNG bytes through stb_image_write, written beside their place and renamed into it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include "cli/cli.h"
#include "platform/files.h"

namespace cli {

namespace {

void Append(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* begin = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), begin, begin + size);
}

std::string Reason(const char* what) {
    return std::string(what) + (errno ? std::string(": ") + std::strerror(errno) : "");
}

} // namespace

std::optional<std::string> WritePng(const std::string& path, int width, int height, int channels,
                                    const std::uint8_t* pixels) {
    // A PNG has at least one pixel; stb reads one row before the first whatever the size.
    if (width <= 0 || height <= 0) return "a picture of no pixels cannot be written as PNG";
    // Fast over small: zlib's quickest level, and each row filtered by its left neighbour
    // rather than by the best of five tries (a few tenths of a second for 20 megapixels).
    stbi_write_png_compression_level = 1;
    stbi_write_force_png_filter = 1;
    std::vector<std::uint8_t> png;
    if (!stbi_write_png_to_func(Append, &png, width, height, channels, pixels, width * channels))
        return "cannot encode the picture as PNG";
    std::string temp;
    errno = 0;
    std::FILE* file = platform::CreateTempBeside(path, temp);
    if (!file) return Reason("cannot create a file beside it");
    errno = 0;
    bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    written = std::fflush(file) == 0 && written;
    std::string reason = written ? "" : Reason("cannot write");
    errno = 0;
    if (std::fclose(file) != 0 && written) {
        written = false;
        reason = Reason("cannot write");
    }
    errno = 0;
    if (written && !platform::ReplaceFile(temp, path)) {
        written = false;
        reason = Reason("cannot put it in place");
    }
    if (!written) {
        platform::DeleteFile(temp);
        return reason;
    }
    return std::nullopt;
}

} // namespace cli
