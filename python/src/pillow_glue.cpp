// What the Pillow plugin asks of the library before it reads a file: the header's fields, from
// the header's bytes alone, through the library's own probes.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "image/animation.h"
#include "image/probe.h"
#include "picture.h"

namespace pomaro_python {

namespace {

py::dict Probe(const py::bytes& head, const std::string& kind) {
    const std::int32_t type = TypeOfKind(kind);
    const std::string bytes = head;
    std::array<std::uint8_t, imageio::kProbeSize> first{};
    std::memcpy(first.data(), bytes.data(), std::min(bytes.size(), first.size()));
    IMAGEINFO info;
    switch (type) {
    case IMG_PCX:
        imageio::ProbePCX(first.data(), &info);
        break;
    case IMG_TGA:
        imageio::ProbeTGA(first.data(), &info);
        break;
    case IMG_FLC:
        imageio::ProbeFLC(first.data(), &info);
        break;
    default:
        imageio::ProbeANM(first.data(), &info);
        break;
    }
    // TGA and FLIC headers hold their sides as unsigned words.
    const bool unsignedSides = type == IMG_TGA || type == IMG_FLC;
    py::dict out;
    out["width"] = unsignedSides ? static_cast<std::uint16_t>(info.width) : info.width;
    out["height"] = unsignedSides ? static_cast<std::uint16_t>(info.height) : info.height;
    out["bpp"] = info.bpp;
    out["frames"] = static_cast<std::uint16_t>(info.frames);
    std::uint32_t numerator = 0, denominator = 1;
    if (type == IMG_FLC || type == IMG_ANM)
        AnimationTick(type, first.data(), numerator, denominator);
    out["tick_numerator"] = numerator;
    out["tick_denominator"] = denominator;
    return out;
}

} // namespace

void DefinePillowGlue(py::module_& m) {
    m.def("probe", &Probe, py::arg("head"), py::arg("kind"),
          "The header's fields from a file's first bytes (up to 256): width, height, bpp, frames "
          "and the seconds per frame as tick_numerator / tick_denominator (0 / 1 for a still).");
}

} // namespace pomaro_python
