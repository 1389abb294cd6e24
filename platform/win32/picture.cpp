// Picture decoding on Windows through the Windows Imaging Component: a decoder for the bytes,
// the first frame's size checked against the limits, then converted to 32-bit RGBA. A JPEG's
// orientation comes from our own reading of its EXIF segment (Wine's WIC has no metadata query).
// WebP and HEIC are read where Windows has their codecs; where not, the error names the codec.
#include "platform/picture.h"

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>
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

// Kinds that only a codec Windows may lack reads: WebP (RIFF....WEBP) and HEIF (an ISO box
// "ftyp" whose brand is one of HEIF's).
enum class CodecKind { None, Webp, Heif };

CodecKind SniffCodecKind(const std::uint8_t* data, std::size_t size) {
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0)
        return CodecKind::Webp;
    if (size >= 12 && std::memcmp(data + 4, "ftyp", 4) == 0) {
        for (const char* brand : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"})
            if (std::memcmp(data + 8, brand, 4) == 0) return CodecKind::Heif;
    }
    return CodecKind::None;
}

const char* MissingCodecText(CodecKind kind) {
    return kind == CodecKind::Webp
               ? "Windows needs the WebP Image Extensions (from the Microsoft Store) to read "
                 "WebP pictures"
               : "Windows needs the HEIF Image Extensions and the HEVC Video Extensions (from "
                 "the Microsoft Store) to read HEIC pictures";
}

// True when a JPEG's data stops before its end-of-image marker, as a cut-short download does;
// libjpeg on Linux reports such a file, where WIC either fails vaguely or fills it in grey.
// Walks the marker segments and each scan's entropy data, only within data.
bool JpegEndsEarly(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 2;
    while (at < size) {
        if (data[at] != 0xFF) return false; // not a marker: damaged, not short; WIC decides
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size) return true;
        const std::uint8_t marker = data[at++];
        if (marker == 0xD9) return false;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (size - at < 2) return true;
        const std::size_t length = std::size_t{data[at]} << 8 | data[at + 1];
        if (length < 2) return false;
        if (length > size - at) return true;
        at += length;
        if (marker != 0xDA) continue;
        // The scan's entropy data ends at the next marker that is not a stuffed byte or a
        // restart marker.
        for (;; ++at) {
            if (at + 1 >= size) return true;
            const std::uint8_t next = data[at + 1];
            if (data[at] == 0xFF && next != 0 && next != 0xFF && (next < 0xD0 || next > 0xD7))
                break;
        }
    }
    return true;
}

// The EXIF orientation (1 to 8) a codec reports for a frame through the system's photo
// property; 1 when it reports none.
int CodecOrientation(IWICBitmapFrameDecode* frame) {
    Com<IWICMetadataQueryReader> reader;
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
    if (SniffPicture(data, size) == PictureKind::Jpeg && JpegEndsEarly(data, size))
        return Failure(PictureError::Truncated);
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
    const CodecKind codecKind = SniffCodecKind(data, size);
    if (hr == WINCODEC_ERR_COMPONENTNOTFOUND && codecKind != CodecKind::None)
        return Failure(PictureError::Unsupported, MissingCodecText(codecKind));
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
    // WIC's decoders hand over the pixels as stored. A JPEG's orientation is read by our own
    // EXIF walk; a HEIC's or WebP's is asked of the codec's metadata, where it has some.
    if (codecKind != CodecKind::None) {
        const int orientation = CodecOrientation(frame.get());
        ApplyOrientation(orientation, p.rgba, p.width, p.height);
        p.fullWidth = p.width;
        p.fullHeight = p.height;
    } else if (SniffPicture(data, size) == PictureKind::Jpeg) {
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
    // WebP and HEIC are WIC's alone: whether Windows reads them is its codecs' say.
    if (SniffCodecKind(data, size) != CodecKind::None && size <= limits.maxBytes &&
        size <= 0xFFFFFFFFu)
        return DecodeWithWic(data, size, limits);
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
