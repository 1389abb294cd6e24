// TGA reader: not read yet; Load refuses these files as unsupported.
#include "image/zimage.h"

void ZIMAGE::GetTGAInfo(const char* name, IMAGEINFO* info) const {
    (void)name;
    (void)info;
}

std::uint8_t* ZIMAGE::ReadTGA(std::uint8_t* pixels) {
    (void)pixels;
    return Fail(LoadError::Unsupported);
}
