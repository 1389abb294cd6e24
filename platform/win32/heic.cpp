// HEIC on a Windows build without libheif: the Windows Imaging Component's decoder, where the
// system has the HEIF and HEVC codecs, bounded by the same limits as the libraries' decoders. A
// HEIC's orientation is asked of the codec's metadata.
#include "platform/decoders/decoders.h"

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include "platform/win32/com.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace platform::decoders {

namespace {

// The EXIF orientation (1 to 8) a codec reports for a frame through the system's photo
// property; 1 when it reports none.
int CodecOrientation(IWICBitmapFrameDecode* frame) {
    ComRef<IWICMetadataQueryReader> reader;
    if (FAILED(frame->GetMetadataQueryReader(&reader))) return 1;
    PROPVARIANT value;
    ::PropVariantInit(&value);
    int orientation = 1;
    if (SUCCEEDED(reader->GetMetadataByName(L"System.Photo.Orientation", &value)) &&
        value.vt == VT_UI2 && value.uiVal >= 1 && value.uiVal <= 8)
        orientation = value.uiVal;
    ::PropVariantClear(&value);
    return orientation;
}

std::string WicError(const char* what, HRESULT hr) {
    char text[96];
    std::snprintf(text, sizeof text, "%s (error 0x%08lX)", what, static_cast<unsigned long>(hr));
    return text;
}

} // namespace

PictureResult DecodeHeic(const std::uint8_t* data, std::size_t size, const PictureLimits& limits) {
    if (size > 0xFFFFFFFFu) return PictureFailure(PictureError::OverLimit);
    ComScope com;
    if (!com.Usable())
        return PictureFailure(PictureError::Unsupported, "the picture decoder is not available");
    ComRef<IWICImagingFactory> factory;
    HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return PictureFailure(PictureError::Unsupported,
                              WicError("the picture decoder is not available", hr));
    ComRef<IWICStream> stream;
    if (FAILED(hr = factory->CreateStream(&stream)) ||
        FAILED(hr =
                   stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size))))
        return PictureFailure(PictureError::OutOfMemory, WicError("cannot read the picture", hr));
    ComRef<IWICBitmapDecoder> decoder;
    hr = factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                          &decoder);
    if (hr == WINCODEC_ERR_COMPONENTNOTFOUND)
        return PictureFailure(PictureError::Unsupported,
                              "Windows needs the HEIF Image Extensions and the HEVC Video "
                              "Extensions (from the Microsoft Store) to read HEIC pictures");
    if (FAILED(hr)) return PictureFailure(PictureError::Malformed, WicError("damaged picture", hr));
    ComRef<IWICBitmapFrameDecode> frame;
    if (FAILED(hr = decoder->GetFrame(0, &frame)))
        return PictureFailure(PictureError::Malformed, WicError("damaged picture", hr));
    UINT w = 0, h = 0;
    if (FAILED(hr = frame->GetSize(&w, &h)))
        return PictureFailure(PictureError::Malformed, WicError("damaged picture", hr));
    const std::uint64_t pixels = std::uint64_t{w} * h;
    if (w == 0 || h == 0)
        return PictureFailure(PictureError::Malformed, "the picture has no pixels");
    if (!PictureFits(w, h, limits)) return OverLimit(w, h, limits.maxPixels);
    ComRef<IWICFormatConverter> converter;
    if (FAILED(hr = factory->CreateFormatConverter(&converter)) ||
        FAILED(hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA,
                                          WICBitmapDitherTypeNone, nullptr, 0.0,
                                          WICBitmapPaletteTypeCustom)))
        return PictureFailure(PictureError::Unsupported,
                              WicError("cannot convert the picture", hr));
    PictureResult result;
    Picture& p = result.picture;
    try {
        p.rgba.resize(pixels * 4);
    } catch (const std::bad_alloc&) {
        return PictureFailure(PictureError::OutOfMemory);
    }
    hr = converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(p.rgba.size()), p.rgba.data());
    if (FAILED(hr)) return PictureFailure(PictureError::Malformed, WicError("damaged picture", hr));
    p.width = p.fullWidth = static_cast<int>(w);
    p.height = p.fullHeight = static_cast<int>(h);
    // WIC's decoders hand over the pixels as stored; the orientation is the codec's metadata.
    p.orientation = CodecOrientation(frame.get());
    return result;
}

} // namespace platform::decoders

namespace platform {

// HEIF's boxes are left to WIC, which reads HEIC only where the system has its codec.
bool HeicSize(const std::uint8_t*, std::size_t, std::uint64_t&, std::uint64_t&) {
    return false;
}

} // namespace platform
