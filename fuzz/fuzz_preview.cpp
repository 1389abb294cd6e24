// ReadFacePack and the pack preview on any bytes: a refusal agrees with the reader, a drawing
// stays within the preview's limits and holds only opaque pixels or clear ones.
#include <cstdint>
#include <cstdlib>

#include "facepack/facepack.h"
#include "facepack/preview.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool isPack = ReadFacePack(data, size).has_value();
    const PackPreview preview = DrawPackPreview(data, size);
    if (preview.error != PreviewError::None) {
        if (!preview.rgba.empty() || preview.width != 0 || preview.height != 0) std::abort();
        if (isPack == (preview.error == PreviewError::NotAPack) && size <= kMaxPreviewPackBytes)
            std::abort();
        return 0;
    }
    if (!isPack || preview.width <= 0 || preview.height <= 0) std::abort();
    const auto pixels = static_cast<std::uint64_t>(preview.width) * preview.height;
    if (pixels > kMaxPreviewPixels || preview.rgba.size() != pixels * 4) std::abort();
    for (std::size_t i = 0; i < preview.rgba.size(); i += 4) {
        const std::uint8_t alpha = preview.rgba[i + 3];
        if (alpha == 0 && (preview.rgba[i] | preview.rgba[i + 1] | preview.rgba[i + 2]))
            std::abort();
        if (alpha != 0 && alpha != 255) std::abort();
    }
    return 0;
}
