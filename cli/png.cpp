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
