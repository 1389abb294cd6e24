// Frames as numpy arrays: pixels over the library's own buffers without a copy, palettes, and
// the picture as the screen shows it.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <string>

#include "picture.h"

namespace pomaro_python {

py::object PaletteArray(const std::array<std::uint8_t, 768>& palette);
// The frame's pixels, read-only, sharing the buffer (which the array keeps alive).
py::array PixelArray(const Picture& picture, const BufferPtr& pixels);
// The current frame as the screen shows it: red, green, blue, alpha.
py::array Rgba(Picture& picture);

// One frame handed to Python: its own pixels, whatever the picture decodes next.
struct Frame {
    std::uint32_t index = 0;
    py::array pixels;
    double delay = 0;
    std::string warning;
    std::string warningKind;
    // The palette as shown, made an array when first asked for (most loops never ask).
    bool hasPalette = false;
    std::array<std::uint8_t, 768> shown{};
    py::object palette;
    py::object Palette();
};

Frame FrameOf(Picture& picture, std::uint32_t n);

// A short name for how a frame was read only in part ("" when it was not).
const char* WarningKindName(LoadWarning warning);

} // namespace pomaro_python
