// Picture decoding on Windows through the Windows Imaging Component: a decoder for the bytes,
// the first frame's size checked against the limits, then converted to 32-bit RGBA. A JPEG's
// orientation is left to the caller's reading of its EXIF segment (Wine's WIC has no metadata
// query).
// WebP and HEIC are read where Windows has their codecs; where not, the error names the codec.
#include "platform/picture.h"
#include "platform/photo_kinds.h"

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include "platform/win32/com.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace platform {

namespace {

// WebP and HEIC: the kinds only a codec Windows may lack reads.
bool NeedsCodec(PictureKind kind) {
    const PhotoKind* row = PhotoKindOf(kind);
    return row && row->windowsNeedsCodec;
}

const char* MissingCodecText(PictureKind kind) {
    return kind == PictureKind::Webp
               ? "Windows needs the WebP Image Extensions (from the Microsoft Store) to read "
                 "WebP pictures"
               : "Windows needs the HEIF Image Extensions and the HEVC Video Extensions (from "
                 "the Microsoft Store) to read HEIC pictures";
}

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

PictureResult DecodeWithWic(const std::uint8_t* data, std::size_t size, const PictureLimits& limits,
                            const PictureFacts& facts) {
    // libjpeg on Linux reports a cut-short JPEG; WIC either fails vaguely or fills it in grey.
    if (facts.kind == PictureKind::Jpeg && facts.endsEarly)
        return PictureFailure(PictureError::Truncated);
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
    if (hr == WINCODEC_ERR_COMPONENTNOTFOUND && NeedsCodec(facts.kind))
        return PictureFailure(PictureError::Unsupported, MissingCodecText(facts.kind));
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
    if (pixels > limits.maxPixels || pixels * 4 > limits.maxBytes || w > (1u << 20) ||
        h > (1u << 20))
        return PictureFailure(PictureError::OverLimit,
                              std::to_string(w) + " x " + std::to_string(h) +
                                  " pixels is above the limit of " +
                                  std::to_string(limits.maxPixels) + " pixels");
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
    // WIC's decoders hand over the pixels as stored. A JPEG's orientation is the caller's, from
    // its own EXIF walk; a HEIC's or WebP's is asked of the codec's metadata, where it has some.
    if (NeedsCodec(facts.kind)) p.orientation = CodecOrientation(frame.get());
    return result;
}

} // namespace

// HEIF's boxes are left to WIC, which reads HEIC only where the system has its codec.
bool HeicSize(const std::uint8_t*, std::size_t, std::uint64_t&, std::uint64_t&) {
    return false;
}

PictureResult DecodePicture(const std::uint8_t* data, std::size_t size, const PictureLimits& limits,
                            const PictureFacts& facts) {
    if (size == 0) return PictureFailure(PictureError::Empty);
    // WebP and HEIC are WIC's alone: whether Windows reads them is its codecs' say.
    if (NeedsCodec(facts.kind) && size <= limits.maxBytes && size <= 0xFFFFFFFFu)
        return DecodeWithWic(data, size, limits, facts);
    if (size > limits.maxBytes || size > 0xFFFFFFFFu)
        return PictureFailure(PictureError::OverLimit, "the file is larger than " +
                                                           std::to_string(limits.maxBytes >> 20) +
                                                           " MB");
    if (facts.kind == PictureKind::None) return PictureFailure(PictureError::Unknown);
    // The header's claim is checked before WIC sees the bytes, as the Linux decoders check it.
    const std::uint64_t w = facts.width, h = facts.height;
    if (facts.sized && w * h > limits.maxPixels)
        return PictureFailure(PictureError::OverLimit,
                              std::to_string(w) + " x " + std::to_string(h) +
                                  " pixels is above the limit of " +
                                  std::to_string(limits.maxPixels) + " pixels");
    if (facts.missing) return PictureFailure(facts.damage, facts.missing);
    return DecodeWithWic(data, size, limits, facts);
}

} // namespace platform
