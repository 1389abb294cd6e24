// The GIF encoder on Windows: the Windows Imaging Component writes the frames with their
// palettes into memory; the block walker then sets the delays and the loop, which WIC's
// metadata writers do not reliably take (Wine answers E_NOTIMPL).
#include "platform/gif.h"

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>

#include "platform/gif_blocks.h"

namespace platform {
namespace {

// Releases a COM interface when it goes.
template <typename T> class ComRef {
  public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p_) p_->Release();
    }
    T** operator&() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

  private:
    T* p_ = nullptr;
};

// COM for this thread while encoding; a thread already in another apartment mode keeps it.
class ComScope {
  public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

  private:
    HRESULT result_;
};

std::string Failure(const char* step, HRESULT result) {
    char text[96];
    std::snprintf(text, sizeof text, "Windows Imaging Component: %s failed (0x%08lX)", step,
                  static_cast<unsigned long>(result));
    return text;
}

} // namespace

bool EncodeAnimatedGif(int width, int height, const std::vector<GifFrame>& frames,
                       std::vector<std::uint8_t>& out, std::string& error) {
    out.clear();
    ComScope com;
    if (!com.Usable()) {
        error = "cannot start COM for the Windows Imaging Component";
        return false;
    }
    HRESULT hr;
#define POMARO_WIC_STEP(call, step)                                                                \
    if (FAILED(hr = (call))) {                                                                     \
        error = Failure(step, hr);                                                                 \
        return false;                                                                              \
    }
    ComRef<IWICImagingFactory> factory;
    POMARO_WIC_STEP(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IWICImagingFactory, reinterpret_cast<void**>(&factory)),
                    "creating the imaging factory");
    ComRef<IStream> stream;
    POMARO_WIC_STEP(CreateStreamOnHGlobal(nullptr, TRUE, &stream), "creating a memory stream");
    ComRef<IWICBitmapEncoder> encoder;
    POMARO_WIC_STEP(factory->CreateEncoder(GUID_ContainerFormatGif, nullptr, &encoder),
                    "creating the GIF encoder");
    POMARO_WIC_STEP(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache),
                    "starting the GIF encoder");

    const UINT stride = static_cast<UINT>(width);
    const UINT size = stride * static_cast<UINT>(height);
    std::vector<std::uint16_t> delays;
    delays.reserve(frames.size());
    for (const GifFrame& frame : frames) {
        ComRef<IWICBitmapFrameEncode> encoded;
        ComRef<IPropertyBag2> options;
        POMARO_WIC_STEP(encoder->CreateNewFrame(&encoded, &options), "creating a frame");
        POMARO_WIC_STEP(encoded->Initialize(options.get()), "starting a frame");
        POMARO_WIC_STEP(encoded->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)),
                        "sizing a frame");
        WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
        POMARO_WIC_STEP(encoded->SetPixelFormat(&format), "setting 8-bit indices");
        if (!IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed)) {
            error = "Windows Imaging Component: the GIF encoder does not take 8-bit indices";
            return false;
        }
        WICColor colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = 0xFF000000u | (static_cast<WICColor>(frame.palette[3 * i]) << 16) |
                         (static_cast<WICColor>(frame.palette[3 * i + 1]) << 8) |
                         frame.palette[3 * i + 2];
        ComRef<IWICPalette> palette;
        POMARO_WIC_STEP(factory->CreatePalette(&palette), "creating a palette");
        POMARO_WIC_STEP(palette->InitializeCustom(colours, 256), "filling a palette");
        POMARO_WIC_STEP(encoded->SetPalette(palette.get()), "setting a frame's palette");
        // WIC takes a non-const buffer but only reads it.
        POMARO_WIC_STEP(encoded->WritePixels(static_cast<UINT>(height), stride, size,
                                             const_cast<BYTE*>(frame.pixels)),
                        "writing a frame's pixels");
        POMARO_WIC_STEP(encoded->Commit(), "finishing a frame");
        delays.push_back(frame.delayCentiseconds);
    }
    POMARO_WIC_STEP(encoder->Commit(), "finishing the GIF");

    STATSTG status{};
    POMARO_WIC_STEP(stream->Stat(&status, STATFLAG_NONAME), "measuring the GIF");
    HGLOBAL memory = nullptr;
    POMARO_WIC_STEP(GetHGlobalFromStream(stream.get(), &memory), "reaching the GIF's bytes");
#undef POMARO_WIC_STEP
    const std::size_t length = static_cast<std::size_t>(status.cbSize.QuadPart);
    if (length > GlobalSize(memory)) {
        error = "Windows Imaging Component: the GIF is larger than its memory";
        return false;
    }
    const void* bytes = GlobalLock(memory);
    if (!bytes) {
        error = "Windows Imaging Component: cannot reach the GIF's bytes";
        return false;
    }
    std::vector<std::uint8_t> encodedGif(static_cast<const std::uint8_t*>(bytes),
                                         static_cast<const std::uint8_t*>(bytes) + length);
    GlobalUnlock(memory);
    return SetGifTiming(encodedGif, delays, out, error);
}

} // namespace platform
