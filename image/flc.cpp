// FLC reader: not read yet; Load refuses these files as unsupported.
#include "image/zimage.h"

void ZIMAGE::GetFLCInfo(const char* name, IMAGEINFO* info) const {
    (void)name;
    (void)info;
}

std::uint8_t* ZIMAGE::ReadFLC(std::uint8_t* pixels) {
    (void)pixels;
    return Fail(LoadError::Unsupported);
}
