// What both builds' picture decoders say of an error.
#include "platform/picture.h"

#include <utility>

namespace platform {

// Each enumerator has its case; the fallback answers a value outside the enumeration, such as an
// integer cast to it.
const char* PictureErrorText(PictureError error) {
    switch (error) {
    case PictureError::None:
        return "no error";
    case PictureError::Empty:
        return "the file is empty";
    case PictureError::Unknown:
        return "not a picture this program reads";
    case PictureError::Truncated:
        return "the picture data ends early";
    case PictureError::Malformed:
        return "the picture is damaged";
    case PictureError::Unsupported:
        return "a kind of picture this program does not read";
    case PictureError::OverLimit:
        return "the picture is too large";
    case PictureError::OutOfMemory:
        return "not enough memory for the picture";
    }
    return "unknown error";
}

PictureResult PictureFailure(PictureError error, std::string text) {
    PictureResult result;
    result.error = error;
    // An empty text takes the standard words: PictureFailure(PictureError::Truncated) gives "the
    // picture data ends early". The picture stays default, 0 x 0 with no pixels.
    result.text = text.empty() ? PictureErrorText(error) : std::move(text);
    return result;
}

} // namespace platform
