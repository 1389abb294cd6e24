// The table of photo kinds.
#include "platform/photo_kinds.h"

#include <sstream>

namespace platform {

namespace {
// A Windows build whose libraries lack libheif reads HEIC through the system's codec, which a
// Windows installation may not have; every other kind has its decoder built in.
#ifdef POMARO_HEIC_BY_SYSTEM_CODEC
constexpr const char* kHeicDecoder = "the Windows Imaging Component";
// Fills windowsNeedsCodec of the HEIC row; it is true only in builds that define
// POMARO_HEIC_BY_SYSTEM_CODEC.
constexpr bool kHeicNeedsCodec = true;
#else
constexpr const char* kHeicDecoder = "libheif";
constexpr bool kHeicNeedsCodec = false;
#endif
} // namespace

const std::vector<PhotoKind>& PhotoKinds() {
    // Built once on the first call; row order is the order of PhotoKindNames and PhotoExtensions.
    // PCX and TGA carry None, so PhotoKindOf never returns them.
    static const std::vector<PhotoKind> kinds = {
        {"PNG", "png", PictureKind::Png, "libpng", false},
        {"JPEG", "jpg jpeg jpe jfif", PictureKind::Jpeg, "libjpeg-turbo", false},
        {"GIF", "gif", PictureKind::Gif, "giflib", false},
        {"BMP", "bmp dib", PictureKind::Bmp, "the platform layer's BMP reader", false},
        {"WebP", "webp", PictureKind::Webp, "libwebp", false},
        {"HEIC", "heic heif", PictureKind::Heic, kHeicDecoder, kHeicNeedsCodec},
        {"PCX", "pcx", PictureKind::None, "the image library's PCX reader", false},
        {"TGA", "tga", PictureKind::None, "the image library's TGA reader", false},
    };
    return kinds;
}

const PhotoKind* PhotoKindOf(PictureKind kind) {
    // Several rows carry None; without this early return, the loop would hand back the PCX row.
    if (kind == PictureKind::None) return nullptr;
    for (const PhotoKind& row : PhotoKinds())
        if (row.kind == kind) return &row;
    return nullptr;
}

std::string PhotoKindNames(const char* lastJoin) {
    const std::vector<PhotoKind>& kinds = PhotoKinds();
    std::string names;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // A separator goes before every name but the first, and lastJoin before the last: with
        // these eight rows, i = 7 gives "..., PCX or TGA". A single row gets no join.
        if (i > 0) names += i + 1 == kinds.size() ? lastJoin : ", ";
        names += kinds[i].name;
    }
    return names;
}

std::vector<std::string> PhotoExtensions() {
    std::vector<std::string> extensions;
    for (const PhotoKind& row : PhotoKinds()) {
        // Splits on whitespace, so "jpg jpeg jpe jfif" adds four entries; duplicates across rows
        // are not removed.
        std::istringstream words(row.extensions);
        for (std::string word; words >> word;)
            extensions.push_back(word);
    }
    return extensions;
}

} // namespace platform
