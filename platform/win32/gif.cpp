// The GIF encoder on Windows: the Windows Imaging Component encodes the frames with their
// palettes, one at a time, into memory, and the sink gets the bytes at the end. The delays and
// the loop are left to the block walker above, as WIC's metadata writers do not reliably take
// them (Wine answers E_NOTIMPL).
#include "platform/gif.h"

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/win32/com.h"

namespace platform {

// A constant false: the GIF this encoder writes carries no frame delays or loop count of its own.
const bool kGifEncoderWritesTiming = false;

namespace {

// Formats the failed step and the HRESULT as eight hex digits, for example "Windows Imaging
// Component: sizing a frame failed (0x80000000)". snprintf cuts any text past the 96-byte buffer.
std::string Failure(const char* step, HRESULT result) {
    char text[96];
    std::snprintf(text, sizeof text, "Windows Imaging Component: %s failed (0x%08lX)", step,
                  static_cast<unsigned long>(result));
    return text;
}

} // namespace

// Needs a local HRESULT named hr and a std::string& named error in the enclosing function. On
// failure it sets failed, so every later Add or End refuses, and it returns false from the
// enclosing function.
#define POMARO_WIC_STEP(call, step)                                                                \
    if (FAILED(hr = (call))) {                                                                     \
        error = Failure(step, hr);                                                                 \
        state_->failed = true;                                                                     \
        return false;                                                                              \
    }

// com is declared first, so it is destroyed last: the factory, stream and encoder are released
// while COM is still usable.
struct GifEncoder::State {
    ComScope com;
    ComRef<IWICImagingFactory> factory;
    ComRef<IStream> stream;
    ComRef<IWICBitmapEncoder> encoder;
    Sink sink;
    int width = 0, height = 0;
    bool failed = false;
};

GifEncoder::GifEncoder() = default;
GifEncoder::~GifEncoder() = default;

// Replaces any earlier state, then builds in order: factory, memory stream, GIF encoder, and the
// encoder bound to that stream. Add and End work only after this returns true. TRUE lets the
// stream free its HGLOBAL when the stream is released.
bool GifEncoder::Begin(int width, int height, Sink sink, std::string& error) {
    state_ = std::make_unique<State>();
    state_->sink = std::move(sink);
    state_->width = width;
    state_->height = height;
    if (!state_->com.Usable()) {
        error = "cannot start COM for the Windows Imaging Component";
        state_->failed = true;
        return false;
    }
    HRESULT hr;
    POMARO_WIC_STEP(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IWICImagingFactory,
                                     reinterpret_cast<void**>(&state_->factory)),
                    "creating the imaging factory");
    POMARO_WIC_STEP(CreateStreamOnHGlobal(nullptr, TRUE, &state_->stream),
                    "creating a memory stream");
    POMARO_WIC_STEP(
        state_->factory->CreateEncoder(GUID_ContainerFormatGif, nullptr, &state_->encoder),
        "creating the GIF encoder");
    POMARO_WIC_STEP(state_->encoder->Initialize(state_->stream.get(), WICBitmapEncoderNoCache),
                    "starting the GIF encoder");
    return true;
}

bool GifEncoder::Add(const GifFrame& frame, std::string& error) {
    if (!state_ || state_->failed) {
        error = "the GIF encoder is not running";
        return false;
    }
    HRESULT hr;
    // Every frame takes the size given to Begin. With one byte per index the stride equals the
    // width, so frame.pixels must hold width * height bytes.
    const UINT width = static_cast<UINT>(state_->width), height = static_cast<UINT>(state_->height);
    const UINT size = width * height;
    ComRef<IWICBitmapFrameEncode> encoded;
    ComRef<IPropertyBag2> options;
    POMARO_WIC_STEP(state_->encoder->CreateNewFrame(&encoded, &options), "creating a frame");
    POMARO_WIC_STEP(encoded->Initialize(options.get()), "starting a frame");
    POMARO_WIC_STEP(encoded->SetSize(width, height), "sizing a frame");
    // SetPixelFormat may swap in the nearest format the encoder supports, so the value is checked
    // again after the call.
    WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
    POMARO_WIC_STEP(encoded->SetPixelFormat(&format), "setting 8-bit indices");
    if (!IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed)) {
        error = "Windows Imaging Component: the GIF encoder does not take 8-bit indices";
        state_->failed = true;
        return false;
    }
    // frame.palette is read as 256 RGB triples (768 bytes) and packed as opaque 0xAARRGGBB. For
    // example, bytes 0x12, 0x34, 0x56 become 0xFF123456.
    WICColor colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | (static_cast<WICColor>(frame.palette[3 * i]) << 16) |
                     (static_cast<WICColor>(frame.palette[3 * i + 1]) << 8) |
                     frame.palette[3 * i + 2];
    ComRef<IWICPalette> palette;
    POMARO_WIC_STEP(state_->factory->CreatePalette(&palette), "creating a palette");
    POMARO_WIC_STEP(palette->InitializeCustom(colours, 256), "filling a palette");
    POMARO_WIC_STEP(encoded->SetPalette(palette.get()), "setting a frame's palette");
    // WIC takes a non-const buffer but only reads it.
    POMARO_WIC_STEP(encoded->WritePixels(height, width, size, const_cast<BYTE*>(frame.pixels)),
                    "writing a frame's pixels");
    // The frame must be committed before the encoder can create the next frame or commit the GIF.
    POMARO_WIC_STEP(encoded->Commit(), "finishing a frame");
    return true;
}

bool GifEncoder::End(std::string& error) {
    if (!state_ || state_->failed) {
        error = "the GIF encoder is not running";
        return false;
    }
    HRESULT hr;
    // Committing the encoder writes the GIF trailer into the memory stream. Stat then gives the
    // length actually written.
    POMARO_WIC_STEP(state_->encoder->Commit(), "finishing the GIF");
    STATSTG status{};
    POMARO_WIC_STEP(state_->stream->Stat(&status, STATFLAG_NONAME), "measuring the GIF");
    HGLOBAL memory = nullptr;
    POMARO_WIC_STEP(GetHGlobalFromStream(state_->stream.get(), &memory),
                    "reaching the GIF's bytes");
    // Set before the checks below, so End and Add fail on any later call, whether or not the bytes
    // reach the sink.
    state_->failed = true; // whatever follows, the encoder is done
    const std::size_t length = static_cast<std::size_t>(status.cbSize.QuadPart);
    // The HGLOBAL may be larger than the data but must not be smaller. Copying uses cbSize, never
    // GlobalSize.
    if (length > GlobalSize(memory)) {
        error = "Windows Imaging Component: the GIF is larger than its memory";
        return false;
    }
    // The bytes are copied out and the memory unlocked before the sink runs, so the sink never
    // holds the lock.
    const void* bytes = GlobalLock(memory);
    if (!bytes) {
        error = "Windows Imaging Component: cannot reach the GIF's bytes";
        return false;
    }
    const std::vector<std::uint8_t> encodedGif(static_cast<const std::uint8_t*>(bytes),
                                               static_cast<const std::uint8_t*>(bytes) + length);
    GlobalUnlock(memory);
    if (!state_->sink(encodedGif.data(), encodedGif.size())) {
        error = "cannot write the GIF";
        return false;
    }
    return true;
}
#undef POMARO_WIC_STEP

} // namespace platform
