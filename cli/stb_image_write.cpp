// The one compiled copy of stb_image_write, the PNG writer of pomaro-cli on every system. Its
// deflate is zlib's (the same release in both builds, so both write the same bytes): stb's own
// takes seconds for a picture of a few tens of megapixels.
#include <cstdlib>

#include <zlib.h>

namespace {

// stb's compress hook: quality is the zlib level; the result is malloc'd, as stb frees it.
unsigned char* ZlibCompress(unsigned char* data, int size, int* outSize, int quality) {
    uLongf bound = compressBound(static_cast<uLong>(size));
    auto* out = static_cast<unsigned char*>(std::malloc(bound));
    if (!out) return nullptr;
    if (compress2(out, &bound, data, static_cast<uLong>(size), quality) != Z_OK) {
        std::free(out);
        return nullptr;
    }
    *outSize = static_cast<int>(bound);
    return out;
}

} // namespace

#define STBIW_ZLIB_COMPRESS ZlibCompress
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
