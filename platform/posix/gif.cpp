// The GIF encoder on POSIX systems: giflib, writing into memory.
#include "platform/gif.h"

#include <gif_lib.h>

#include <cstring>
#include <memory>

namespace platform {
namespace {

int AppendToVector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

} // namespace

bool EncodeAnimatedGif(int width, int height, const std::vector<GifFrame>& frames,
                       std::vector<std::uint8_t>& out, std::string& error) {
    out.clear();
    int code = 0;
    GifFileType* gif = EGifOpen(&out, AppendToVector, &code);
    if (!gif) {
        error = std::string("giflib: ") + GifErrorString(code);
        return false;
    }
    // Closes the encoder on every path; the first error wins.
    const auto finish = [&](bool ok, int failure = -1) {
        if (!ok) code = failure >= 0 ? failure : gif->Error;
        int closeCode = 0;
        if (EGifCloseFile(gif, &closeCode) != GIF_OK && ok) {
            ok = false;
            code = closeCode;
        }
        if (!ok) {
            const char* text = GifErrorString(code);
            error = std::string("giflib: ") + (text ? text : "cannot encode");
            out.clear();
        }
        return ok;
    };

    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) != GIF_OK) return finish(false);
    // NETSCAPE2.0 application block: sub-block 1, loop count 0 (forever).
    static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                               'P', 'E', '2', '.', '0'};
    static const GifByteType kLoop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof kApplication, kApplication) != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof kLoop, kLoop) != GIF_OK ||
        EGifPutExtensionTrailer(gif) != GIF_OK)
        return finish(false);

    for (const GifFrame& frame : frames) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.UserInputFlag = false;
        control.DelayTime = frame.delayCentiseconds;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
            GIF_OK)
            return finish(false);

        GifColorType colours[256];
        for (int i = 0; i < 256; ++i) {
            colours[i].Red = frame.palette[3 * i];
            colours[i].Green = frame.palette[3 * i + 1];
            colours[i].Blue = frame.palette[3 * i + 2];
        }
        std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(256, colours));
        if (!map) return finish(false, E_GIF_ERR_NOT_ENOUGH_MEM);
        if (EGifPutImageDesc(gif, 0, 0, width, height, false, map.get()) != GIF_OK)
            return finish(false);
        for (int y = 0; y < height; ++y) {
            // giflib takes a non-const row but only reads it.
            auto* row = const_cast<GifPixelType*>(frame.pixels) +
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            if (EGifPutLine(gif, row, width) != GIF_OK) return finish(false);
        }
    }
    return finish(true);
}

} // namespace platform
