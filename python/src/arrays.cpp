// numpy arrays over the library's buffers.
#include "arrays.h"

#include <cstring>
#include <vector>

#include "image/pixels.h"

namespace pomaro_python {

namespace {

// A read-only array over buffer (no copy) that keeps it alive.
py::array ShareBuffer(const BufferPtr& buffer, const py::dtype& dtype,
                      std::vector<py::ssize_t> shape) {
    // A heap copy of the shared pointer becomes the capsule's owner: while numpy holds the array
    // the buffer stays alive, and the capsule's destructor deletes this copy when the array goes.
    auto* owner = new BufferPtr(buffer);
    py::capsule capsule(owner, [](void* p) { delete static_cast<BufferPtr*>(p); });
    // Empty strides make pybind11 use C-contiguous strides for the dtype, so the buffer is read
    // row after row with no padding.
    py::array array(dtype, std::move(shape), {}, buffer->data, capsule);
    // Clearing the writeable flag keeps Python from changing bytes that other arrays or the
    // decoder share.
    py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return array;
}

} // namespace

py::object PaletteArray(const std::array<std::uint8_t, 768>& palette) {
    py::array_t<std::uint8_t> array({256, 3});
    // 768 bytes fill the 256 x 3 array exactly: red, green, blue per entry.
    std::memcpy(array.mutable_data(), palette.data(), palette.size());
    return array;
}

py::array PixelArray(const Picture& picture, const BufferPtr& pixels) {
    const py::ssize_t h = picture.height, w = picture.width;
    switch (picture.bpp) {
    case 8:
        // 8-bit pixels are palette indices, one byte each.
        return ShareBuffer(pixels, py::dtype::of<std::uint8_t>(), {h, w});
    case 15:
    case 16:
        // Two stored bytes per pixel, read as one little-endian uint16 whatever the host's byte
        // order.
        return ShareBuffer(pixels, py::dtype("<u2"), {h, w});
    case 24:
        return ShareBuffer(pixels, py::dtype::of<std::uint8_t>(), {h, w, 3});
    case 32:
        return ShareBuffer(pixels, py::dtype::of<std::uint8_t>(), {h, w, 4});
    default: // a depth the exact TGA reader returns undecoded: its bytes per pixel as stored
        // Bytes per pixel rounded up: a 20-bit depth gives (20 + 7) / 8 = 3.
        return ShareBuffer(pixels, py::dtype::of<std::uint8_t>(),
                           {h, w, static_cast<py::ssize_t>((picture.bpp + 7) / 8)});
    }
}

py::array Rgba(Picture& picture) {
    // Take fetches the current frame, decoding it if needed, and its pointer keeps the buffer
    // alive while the conversion reads it.
    const Snapshot frame = Take(picture);
    // Indices without a palette have no colours to convert to.
    if (picture.bpp == 8 && !picture.hasPalette)
        Raise(Errors.unsupported, picture.Where(), "an 8-bit TGA has no palette to show it with");
    const std::size_t count =
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    py::array_t<std::uint8_t> out({static_cast<py::ssize_t>(picture.height),
                                   static_cast<py::ssize_t>(picture.width), py::ssize_t{4}});
    std::uint8_t* rgba = out.mutable_data();
    const std::uint8_t* src = frame.pixels->data;
    // For a flic with 6-bit levels the widened palette is used; others pass unchanged.
    const std::array<std::uint8_t, 768> shown = picture.Shown(frame.palette);
    bool converted = false;
    {
        // The conversion runs without the GIL: src stays valid through frame, and out belongs to
        // this call alone.
        py::gil_scoped_release released;
        converted = imageio::PixelsToRgb(src, count, picture.bpp, shown.data(), 4,
                                         imageio::AlphaRule::AsStored, rgba);
    }
    // False means the depth has no conversion; out is dropped with the exception.
    if (!converted)
        Raise(Errors.unsupported, picture.Where(),
              std::to_string(picture.bpp) + " bits per pixel cannot be shown");
    return out;
}

py::object Frame::Palette() {
    if (!hasPalette) return py::none();
    // Made once and cached, so repeated access returns the same array object.
    if (!palette) palette = PaletteArray(shown);
    return palette;
}

const char* WarningKindName(LoadWarning warning) {
    switch (warning) {
    case LoadWarning::None:
        // Empty for a fully read frame, as Frame.warning_kind documents.
        return "";
    case LoadWarning::BodyEndedEarly:
        return "ended-early";
    case LoadWarning::ClippedAtEdge:
        return "clipped";
    case LoadWarning::PacketCut:
        return "packet-cut";
    case LoadWarning::NoStopCode:
        return "no-stop-code";
    }
    // Reached only for a value outside the listed ones.
    return "";
}

Frame FrameOf(Picture& picture, std::uint32_t n) {
    // Take with n moves the picture to frame n, decoding forward or reloading from the first.
    const Snapshot snapshot = Take(picture, n);
    Frame frame;
    frame.index = n;
    frame.pixels = PixelArray(picture, snapshot.pixels);
    frame.hasPalette = picture.hasPalette;
    if (frame.hasPalette) frame.shown = picture.Shown(snapshot.palette);
    // delays holds each frame's time in centiseconds, so 7 becomes 0.07 seconds; a still has no
    // delays and gets 0.
    frame.delay = picture.animation ? picture.delays[n] / 100.0 : 0.0;
    // The text is set only for a partial frame, while warningKind is always set, "" when whole.
    if (snapshot.warning != LoadWarning::None) frame.warning = LoadWarningText(snapshot.warning);
    frame.warningKind = WarningKindName(snapshot.warning);
    return frame;
}

} // namespace pomaro_python
