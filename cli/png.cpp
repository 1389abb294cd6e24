// PNG bytes through stb_image_write, put in place by the platform's durable replace.
#include <cerrno>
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
    const platform::ReplaceOutcome outcome =
        platform::ReplaceFileContents(path, png.data(), png.size());
    if (outcome.Done()) return std::nullopt;
    errno = outcome.error;
    return Reason(outcome.step == platform::ReplaceStep::kCreate  ? "cannot create a file beside it"
                  : outcome.step == platform::ReplaceStep::kWrite ? "cannot write"
                                                                  : "cannot put it in place");
}

} // namespace cli
