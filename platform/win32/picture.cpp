// Picture decoding on Windows through the Windows Imaging Component: a decoder for the bytes,
// the first frame's size checked against the limits, then converted to 32-bit RGBA. A JPEG's
// orientation comes from our own reading of its EXIF segment (Wine's WIC has no metadata query).
#include "platform/picture.h"

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <cstdio>
#include <new>

namespace platform {

namespace {

// Releases a COM interface when it goes.
template <typename T> class Com {
  public:
    Com() = default;
    ~Com() {
        if (p_) p_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T** operator&() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

  private:
    T* p_ = nullptr;
};

PictureResult Failure(PictureError error, std::string text = {}) {
    PictureResult result;
    result.error = error;
    result.text = text.empty() ? PictureErrorText(error) : std::move(text);
    return result;
}

std::string WicError(const char* what, HRESULT hr) {
    char text[96];
    std::snprintf(text, sizeof text, "%s (error 0x%08lX)", what, static_cast<unsigned long>(hr));
    return text;
}

// COM for this thread, for as long as a decode takes; a thread already in another apartment
// model keeps it.
class ComScope {
  public:
    ComScope() : hr_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool Usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }

  private:
    HRESULT hr_;
};

PictureResult DecodeWithWic(const std::uint8_t* data, std::size_t size,
                            const PictureLimits& limits) {
    ComScope com;
    if (!com.Usable())
        return Failure(PictureError::Unsupported, "the picture decoder is not available");
    Com<IWICImagingFactory> factory;
    HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return Failure(PictureError::Unsupported,
                       WicError("the picture decoder is not available", hr));
    Com<IWICStream> stream;
    if (FAILED(hr = factory->CreateStream(&stream)) ||
        FAILED(hr =
                   stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size))))
        return Failure(PictureError::OutOfMemory, WicError("cannot read the picture", hr));
    Com<IWICBitmapDecoder> decoder;
    hr = factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                          &decoder);
    if (FAILED(hr)) return Failure(PictureError::Malformed, WicError("damaged picture", hr));
    Com<IWICBitmapFrameDecode> frame;
    if (FAILED(hr = decoder->GetFrame(0, &frame)))
        return Failure(PictureError::Malformed, WicError("damaged picture", hr));
    UINT w = 0, h = 0;
    if (FAILED(hr = frame->GetSize(&w, &h)))
        return Failure(PictureError::Malformed, WicError("damaged picture", hr));
    const std::uint64_t pixels = std::uint64_t{w} * h;
    if (w == 0 || h == 0) return Failure(PictureError::Malformed, "the picture has no pixels");
    if (pixels > limits.maxPixels || pixels * 4 > limits.maxBytes || w > (1u << 20) ||
        h > (1u << 20))
        return Failure(PictureError::OverLimit, std::to_string(w) + " x " + std::to_string(h) +
                                                    " pixels is above the limit of " +
                                                    std::to_string(limits.maxPixels) + " pixels");
    Com<IWICFormatConverter> converter;
    if (FAILED(hr = factory->CreateFormatConverter(&converter)) ||
        FAILED(hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA,
                                          WICBitmapDitherTypeNone, nullptr, 0.0,
                                          WICBitmapPaletteTypeCustom)))
        return Failure(PictureError::Unsupported, WicError("cannot convert the picture", hr));
    PictureResult result;
    Picture& p = result.picture;
    try {
        p.rgba.resize(pixels * 4);
    } catch (const std::bad_alloc&) {
        return Failure(PictureError::OutOfMemory);
    }
    hr = converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(p.rgba.size()), p.rgba.data());
    if (FAILED(hr)) return Failure(PictureError::Malformed, WicError("damaged picture", hr));
    p.width = p.fullWidth = static_cast<int>(w);
    p.height = p.fullHeight = static_cast<int>(h);
    if (SniffPicture(data, size) == PictureKind::Jpeg) {
        const int orientation = JpegOrientation(data, size);
        ApplyOrientation(orientation, p.rgba, p.width, p.height);
        p.fullWidth = p.width;
        p.fullHeight = p.height;
    }
    return result;
}

} // namespace

// HEIF's boxes are left to WIC, which reads HEIC only where the system has its codec.
bool HeicSize(const std::uint8_t*, std::size_t, std::uint64_t&, std::uint64_t&) {
    return false;
}

PictureResult DecodePicture(const std::uint8_t* data, std::size_t size,
                            const PictureLimits& limits) {
    if (size == 0) return Failure(PictureError::Empty);
    if (size > limits.maxBytes || size > 0xFFFFFFFFu)
        return Failure(PictureError::OverLimit,
                       "the file is larger than " + std::to_string(limits.maxBytes >> 20) + " MB");
    if (SniffPicture(data, size) == PictureKind::None) return Failure(PictureError::Unknown);
    // The header's claim is checked before WIC sees the bytes, as the Linux decoders check it.
    std::uint64_t w = 0, h = 0;
    if (ClaimedSize(data, size, w, h) && w * h > limits.maxPixels)
        return Failure(PictureError::OverLimit, std::to_string(w) + " x " + std::to_string(h) +
                                                    " pixels is above the limit of " +
                                                    std::to_string(limits.maxPixels) + " pixels");
    PictureError damage = PictureError::None;
    if (const char* missing = ClaimedDataMissing(data, size, &damage))
        return Failure(damage, missing);
    return DecodeWithWic(data, size, limits);
}

} // namespace platform
