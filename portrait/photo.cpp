// A photo read whole: facts from the format layer, pixels from the system, turned upright here.
#include "portrait/photo.h"

#include <utility>

#include "image/picture_format.h"

namespace photo {

platform::PictureResult Decode(const std::uint8_t* data, std::size_t size,
                               const platform::PictureLimits& limits) {
    const platform::PictureFacts facts = imageio::ReadPictureFacts(data, size);
    platform::PictureResult result = platform::DecodePicture(data, size, limits, facts);
    if (!result.ok()) return result;
    platform::Picture& p = result.picture;
    // For a JPEG, the orientation comes from the format layer's reading of its EXIF tag. Any other
    // kind uses the orientation the system decoder reports.
    const int orientation =
        facts.kind == platform::PictureKind::Jpeg ? facts.orientation : p.orientation;
    imageio::ApplyOrientation(orientation, p.rgba, p.width, p.height);
    // Orientations 5 to 8 swap the axes. ApplyOrientation swaps the decoded width and height, and
    // the full size, which can be larger than a reduced decode, is swapped to match.
    if (orientation >= 5) std::swap(p.fullWidth, p.fullHeight);
    // Set to 1 so nothing turns these pixels a second time.
    p.orientation = 1;
    return result;
}

bool Describe(const std::uint8_t* data, std::size_t size, Info& info) {
    info = {};
    const platform::PictureFacts facts = imageio::ReadPictureFacts(data, size);
    info.kind = facts.kind;
    info.width = facts.width;
    info.height = facts.height;
    info.orientation = facts.orientation;
    // A HEIC's size is asked of the platform instead of the format layer. An unknown kind, or a
    // picture with no size, returns false.
    const bool sized = info.kind == platform::PictureKind::Heic
                           ? platform::HeicSize(data, size, info.width, info.height)
                           : facts.sized;
    if (info.kind == platform::PictureKind::None || !sized) return false;
    if (info.orientation >= 5) std::swap(info.width, info.height);
    return true;
}

} // namespace photo
