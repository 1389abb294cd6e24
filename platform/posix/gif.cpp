// The GIF encoder on POSIX systems: giflib, handing its bytes to the sink as it makes them.
#include "platform/gif.h"

#include <gif_lib.h>

#include <cstring>
#include <memory>

namespace platform {

// True for this encoder because Add writes each frame's delay into a graphics control extension
// ahead of the frame's pixels.
const bool kGifEncoderWritesTiming = true;

namespace {

// Lets a unique_ptr hand a giflib colour map back to GifFreeMapObject, so the map built in Add is
// freed on every return path.
struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// Prefixes giflib's own text for the code. When GifErrorString has no text for it, a generic
// message is used instead.
std::string GiflibError(int code) {
    const char* text = GifErrorString(code);
    return std::string("giflib: ") + (text ? text : "cannot encode");
}

} // namespace

// Kept behind a unique_ptr so its address stays fixed: Begin gives that address to EGifOpen as
// UserData, and Output casts it back on every write giflib makes.
struct GifEncoder::State {
    GifFileType* gif = nullptr;
    Sink sink;
    int width = 0, height = 0;
    // Once set, Output refuses every further byte. Close sets it on an error, and so does the
    // destructor.
    bool failed = false;

    // giflib's write callback. Returning a count other than length makes the giflib call that is
    // writing fail, so a sink that returns false turns into a GIF_ERROR in Begin or Add.
    static int Output(GifFileType* gif, const GifByteType* data, int length) {
        auto* state = static_cast<State*>(gif->UserData);
        if (state->failed || length < 0 || !state->sink(data, static_cast<std::size_t>(length)))
            return 0;
        return length;
    }

    // Closes the encoder; the first error wins.
    bool Close(bool ok, int code, std::string& error) {
        // Returns ok unchanged when nothing is open, so a second close is a no-op.
        if (!gif) return ok;
        int closeCode = 0;
        if (EGifCloseFile(gif, &closeCode) != GIF_OK && ok) {
            ok = false;
            code = closeCode;
        }
        // The handle is not used again after EGifCloseFile, so neither End nor the destructor
        // closes it a second time.
        gif = nullptr;
        if (!ok) {
            failed = true;
            error = GiflibError(code);
        }
        return ok;
    }
    // With the default -1, the code comes from giflib's own gif->Error. Add passes a code
    // explicitly when the failing call was not made on gif. Failing closes the file, so the
    // encoder stops running after any error.
    bool Fail(std::string& error, int code = -1) {
        return Close(false, code >= 0 ? code : gif->Error, error);
    }
};

GifEncoder::GifEncoder() = default;

GifEncoder::~GifEncoder() {
    if (state_ && state_->gif) {
        // Nothing more reaches the sink, which may be gone.
        state_->failed = true;
        // Passing a null error pointer drops the close's error code; nothing can be reported from
        // a destructor.
        EGifCloseFile(state_->gif, nullptr);
    }
}

// Writes the header, the screen descriptor and the looping extension straight away, so the sink
// receives bytes before the first frame is added.
bool GifEncoder::Begin(int width, int height, Sink sink, std::string& error) {
    state_ = std::make_unique<State>();
    state_->sink = std::move(sink);
    state_->width = width;
    state_->height = height;
    int code = 0;
    state_->gif = EGifOpen(state_.get(), State::Output, &code);
    if (!state_->gif) {
        state_->failed = true;
        error = GiflibError(code);
        return false;
    }
    GifFileType* gif = state_->gif;
    // Asks for the GIF89 header, which the application and graphics control extensions written
    // here and in Add belong to.
    EGifSetGifVersion(gif, true);
    // Colour resolution 8, background index 0 and no global colour table: each frame carries its
    // own 256-entry map in Add.
    if (EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) != GIF_OK) return state_->Fail(error);
    // NETSCAPE2.0 application block: sub-block 1, loop count 0 (forever).
    static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                               'P', 'E', '2', '.', '0'};
    static const GifByteType kLoop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof kApplication, kApplication) != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof kLoop, kLoop) != GIF_OK ||
        EGifPutExtensionTrailer(gif) != GIF_OK)
        return state_->Fail(error);
    return true;
}

// Needs a Begin that succeeded. The frame must hold 256 RGB triples in palette and width x height
// indices in pixels, row by row, at the size given to Begin rather than any size of its own.
bool GifEncoder::Add(const GifFrame& frame, std::string& error) {
    if (!state_ || !state_->gif) {
        error = "the GIF encoder is not running";
        return false;
    }
    GifFileType* gif = state_->gif;
    const int width = state_->width, height = state_->height;
    // Every frame covers the whole screen from 0,0, so the disposal mode has no effect. With no
    // transparent index, each frame replaces the one before it entirely.
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    control.DelayTime = frame.delayCentiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    // EGifGCBToExtension fills the four-byte graphics control block (flags, delay, transparent
    // index), which is why extension has four bytes.
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
        GIF_OK)
        return state_->Fail(error);

    // Always 256 entries, so every index from 0 to 255 in frame.pixels has a colour.
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i].Red = frame.palette[3 * i];
        colours[i].Green = frame.palette[3 * i + 1];
        colours[i].Blue = frame.palette[3 * i + 2];
    }
    std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(256, colours));
    if (!map) return state_->Fail(error, E_GIF_ERR_NOT_ENOUGH_MEM);
    // A full-screen, non-interlaced image with the frame's own map as its local colour table.
    if (EGifPutImageDesc(gif, 0, 0, width, height, false, map.get()) != GIF_OK)
        return state_->Fail(error);
    // Row y begins at y * width in frame.pixels. For example, with width 320, row 2 starts at
    // index 640.
    for (int y = 0; y < height; ++y) {
        // giflib takes a non-const row but only reads it.
        auto* row = const_cast<GifPixelType*>(frame.pixels) +
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        if (EGifPutLine(gif, row, width) != GIF_OK) return state_->Fail(error);
    }
    return true;
}

// The close writes the trailer and flushes giflib's buffered bytes to the sink. After End, Add and
// End report that the encoder is not running until Begin is called again.
bool GifEncoder::End(std::string& error) {
    if (!state_ || !state_->gif) {
        error = "the GIF encoder is not running";
        return false;
    }
    return state_->Close(true, 0, error);
}

} // namespace platform
