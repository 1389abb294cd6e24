// GIF through giflib: the first picture, its interlaced rows put in place, its palette applied.
#include "platform/decoders/decoders.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gif_lib.h>

namespace platform::decoders {

namespace {

// A read cursor over borrowed bytes. at only moves forward and never passes size.
struct GifInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// A negative count is read as 0, and the copy is cut to the bytes left. At the end of the data
// this returns fewer bytes than asked, which giflib treats as an error.
int GifRead(GifFileType* gif, GifByteType* out, int count) {
    auto* in = static_cast<GifInput*>(gif->UserData);
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), in->size - in->at);
    std::memcpy(out, in->data + in->at, n);
    in->at += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        // Any error from closing is ignored.
        DGifCloseFile(gif, &error);
    }
};

} // namespace

// Records are read in order until the first image. Only that image is decoded, and it uses the
// transparent index from the last graphics control block before it.
PictureResult DecodeGif(const std::uint8_t* data, std::size_t size, const PictureLimits& limits) {
    GifInput in{data, size};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&in, GifRead, &error));
    if (!gif)
        return PictureFailure(PictureError::Malformed,
                              std::string("damaged GIF: ") + GifErrorString(error));
    auto failed = [&] {
        // If every byte was consumed, the failure is a cut-off file with no text. Otherwise it
        // carries giflib's error.
        const bool ended = in.at >= in.size;
        return PictureFailure(ended ? PictureError::Truncated : PictureError::Malformed,
                              ended ? std::string()
                                    : std::string("damaged GIF: ") + GifErrorString(gif->Error));
    };
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return failed();
        if (record == TERMINATE_RECORD_TYPE)
            return PictureFailure(PictureError::Malformed, "the GIF holds no picture");
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return failed();
            // block[0] is the block's length byte, and a graphics control block needs at least 4
            // data bytes.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            // The extension's remaining sub-blocks are drained so that the next record type is
            // read from the right place.
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return failed();
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return failed();
        const GifImageDesc& desc = gif->Image;
        if (desc.Width <= 0 || desc.Height <= 0 || !PictureFits(desc.Width, desc.Height, limits))
            return OverLimit(std::max(desc.Width, 0), std::max(desc.Height, 0), limits.maxPixels);
        // The image's local colour table wins over the global one.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map) return PictureFailure(PictureError::Malformed, "the GIF has no colour table");
        const std::size_t w = desc.Width, h = desc.Height;
        std::vector<GifPixelType> indices(w * h);
        // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every
        // 4th from 2, every 2nd from 1.
        static constexpr std::size_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const std::size_t start = desc.Interlace ? kStart[pass] : 0;
            const std::size_t step = desc.Interlace ? kStep[pass] : 1;
            // For example, with h = 10 the passes fill rows 0 and 8, then 4, then 2 and 6, then 1,
            // 3, 5, 7 and 9.
            for (std::size_t y = start; y < h; y += step)
                if (DGifGetLine(gif.get(), &indices[y * w], desc.Width) == GIF_ERROR)
                    return failed();
        }
        PictureResult result;
        Picture& p = result.picture;
        p.width = p.fullWidth = desc.Width;
        p.height = p.fullHeight = desc.Height;
        p.rgba.resize(w * h * 4);
        for (std::size_t i = 0; i < w * h; ++i) {
            const int index = indices[i];
            std::uint8_t* out = &p.rgba[i * 4];
            // An index past the table leaves red, green and blue at the 0 that resize gave them.
            if (index < map->ColorCount) {
                out[0] = map->Colors[index].Red;
                out[1] = map->Colors[index].Green;
                out[2] = map->Colors[index].Blue;
            }
            out[3] = index == transparent ? 0 : 255;
        }
        return result;
    }
}

} // namespace platform::decoders
