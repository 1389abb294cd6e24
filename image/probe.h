// The header probes on the first bytes of a file, so that GetImageInfo opens a file once for
// its type and its header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/zimage.h"

namespace imageio {

// Bytes a probe looks at: the longest header (ANM's). A shorter file reads as zeros past its end.
constexpr std::size_t kProbeSize = 256;

// The name of a type code: "PCX", "TGA", "FLC", "ANM" or "NONE". IMG_FLC stands for FLI and FLC
// alike and is named FLC; with isFLC false (as ZIMAGE::isFLC says of a loaded FLI) it is "FLI".
const char* ImageTypeName(std::int32_t type, bool isFLC = true);

void ProbePCX(const std::uint8_t* head, IMAGEINFO* info);
void ProbeTGA(const std::uint8_t* head, IMAGEINFO* info);
void ProbeFLC(const std::uint8_t* head, IMAGEINFO* info);
void ProbeANM(const std::uint8_t* head, IMAGEINFO* info);

// Reads the named file's first kProbeSize bytes and runs probe on them (zeros past a short
// file's end, or for a file that cannot be opened).
void ProbeFile(const char* name, IMAGEINFO* info, void (*probe)(const std::uint8_t*, IMAGEINFO*));

} // namespace imageio
