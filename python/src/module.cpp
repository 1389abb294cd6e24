// pomaro._pomaro: the image library for Python scripts. Pictures and animation frames as numpy
// arrays over the library's own buffers, refusals as exceptions, animations as GIF. This file
// binds the names; each concern lives in its own file beside it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "arrays.h"
#include "errors.h"
#include "image/fileio.h"
#include "picture.h"
#include "platform/messagebox.h"

namespace pomaro_python {

// Defined beside this file; each adds its functions to the module.
void DefineGif(py::module_& m);
void DefinePillowGlue(py::module_& m);

namespace {

// The shared pointer keeps the picture alive as long as the iterator; next is the frame the next
// step hands out.
struct FrameIterator {
    PicturePtr picture;
    std::uint32_t next = 0;
};

} // namespace

} // namespace pomaro_python

namespace py = pybind11;

PYBIND11_MODULE(_pomaro, m) {
    using namespace pomaro_python;
    m.doc() = "Reads PCX, TGA, FLI/FLC and ANM pictures and animations into numpy arrays.";
    // numpy is imported at load, so a missing numpy fails the import of this module rather than a
    // later call.
    py::module_::import("numpy");
    // Exception classes exist before any binding can raise one.
    DefineErrors(m);
    // Library reports become part of the exception's text instead of a box nobody sees.
    platform::SetMessageBoxPresenter([](const platform::MessageBoxRequest& box) {
        std::string body = box.body;
        // Trailing line ends are stripped so the text sits neatly inside the parentheses FailureOf
        // adds.
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
            body.pop_back();
        // Several reports in one call are joined: "a" then "b" gives "a; b".
        LibraryReport = LibraryReport.empty() ? body : LibraryReport + "; " + body;
        // Answering OK at once lets the library carry on as if the box had been dismissed.
        return platform::IDOK;
    });

    // def_readonly returns the stored objects, so repeated reads of pixels give the same array.
    py::class_<Frame>(m, "Frame", "One frame of a picture, with its own copy-free pixels.")
        .def_readonly("index", &Frame::index, "Position in the animation, from 0.")
        .def_readonly("pixels", &Frame::pixels, "The frame's pixels, laid out as Picture.pixels.")
        .def_property_readonly("palette", &Frame::Palette,
                               "(256, 3) uint8 red, green, blue as shown, or None.")
        .def_readonly("delay", &Frame::delay,
                      "Seconds the frame stays, in whole centiseconds as in a GIF; 0 for a still.")
        .def_readonly("warning", &Frame::warning,
                      "Why the frame is not fully decoded, or an empty string.")
        .def_readonly("warning_kind", &Frame::warningKind,
                      "How the frame was read only in part: 'ended-early', 'clipped', "
                      "'packet-cut', 'no-stop-code', or an empty string.")
        .def("__repr__",
             [](const Frame& f) { return "<pomaro.Frame " + std::to_string(f.index) + ">"; });

    py::class_<FrameIterator>(m, "FrameIterator", "Frames in order, decoded one at a time.")
        .def("__iter__", [](FrameIterator& it) -> FrameIterator& { return it; })
        .def("__next__", [](FrameIterator& it) {
            // Stops at count, the header's frame count, not at the end of the file's data.
            if (it.next >= it.picture->count) throw py::stop_iteration();
            // If FrameOf raises, next is not advanced, so another call tries the same frame again.
            Frame frame = FrameOf(*it.picture, it.next);
            ++it.next;
            return frame;
        });

    py::class_<Picture, PicturePtr>(m, "Picture",
                                    "A picture or animation; its pixels are the current frame.")
        .def_property_readonly(
            "kind", [](const Picture& p) { return p.kind; }, "'PCX', 'TGA', 'FLI', 'FLC' or 'ANM'.")
        .def_readonly("width", &Picture::width, "Pixels across.")
        .def_readonly("height", &Picture::height, "Pixels down.")
        .def_readonly("bpp", &Picture::bpp, "Bits per pixel: 8, 15, 16, 24 or 32.")
        .def_readonly("frames", &Picture::count, "Frames the header counts; 1 for a still.")
        .def_property_readonly(
            "index", [](Picture& p) { return Take(p).index; }, "The current frame, from 0.")
        .def_property_readonly(
            "tolerated_reason",
            [](const Picture& p) -> py::object {
                // tolerated is set in Describe only when the reader gave a reason.
                return p.tolerated ? py::str(*p.tolerated) : py::object(py::none());
            },
            "Why only the tolerant reader takes the file, or None.")
        .def_property_readonly(
            "warning",
            [](Picture& p) -> py::object {
                // Goes through Take, so reading this may decode the current frame again.
                const LoadWarning warning = Take(p).warning;
                if (warning == LoadWarning::None) return py::none();
                return py::str(LoadWarningText(warning));
            },
            "Why the current frame is not fully decoded, or None.")
        .def_property_readonly(
            "delay",
            [](const Picture& p) -> py::object {
                if (!p.animation) return py::none();
                // A ratio of numerator to denominator: 3 over 200 gives 0.015 seconds.
                return py::float_(static_cast<double>(p.tickNumerator) / p.tickDenominator);
            },
            "Seconds per frame as the header gives it, or None for a still.")
        .def_property_readonly(
            "palette",
            [](Picture& p) -> py::object {
                // Widened for a flic with 6-bit levels; stored_palette below keeps the file's
                // values.
                return p.hasPalette ? PaletteArray(p.Shown(Take(p).palette)) : py::none();
            },
            "(256, 3) uint8 red, green, blue as the screen shows them, or None.")
        .def_property_readonly(
            "stored_palette",
            [](Picture& p) -> py::object {
                // The same palette Take returns, without Shown's widening.
                return p.hasPalette ? PaletteArray(Take(p).palette) : py::none();
            },
            "The palette as the file stores it (a flic's 6-bit levels kept), or None.")
        .def_property_readonly(
            "pixels", [](Picture& p) { return PixelArray(p, Take(p).pixels); },
            "The current frame without a copy, read-only: (H, W) uint8 "
            "indices, (H, W) little-endian uint16 for 15/16-bit, "
            "(H, W, 3) blue-green-red or (H, W, 4) blue-green-red-alpha; another depth "
            "as (H, W, bytes per pixel) uint8.")
        .def("rgba", &Rgba, "The current frame as shown: a new (H, W, 4) uint8 RGBA array.")
        .def(
            "frame",
            [](const PicturePtr& p, std::int64_t n) {
                // Negative n counts from the end: with 10 frames -1 becomes 9, and -11 stays
                // negative and is refused.
                if (n < 0) n += p->count;
                if (n < 0 || n >= p->count) throw py::index_error("no frame " + std::to_string(n));
                // A frame before the current one is reached by reloading from the first and
                // decoding forward.
                return FrameOf(*p, static_cast<std::uint32_t>(n));
            },
            py::arg("n"), "Frame n (from 0; negative from the end); the picture moves to it.")
        .def("__iter__",
             [](const PicturePtr& p) {
                 // Each loop gets its own iterator from frame 0, but all share the one picture, so
                 // two loops at once move it back and forth.
                 return FrameIterator{p, 0};
             })
        .def("__len__", [](const Picture& p) { return p.count; })
        .def("__repr__", [](const Picture& p) {
            // kind is the reader's type name, e.g. "<pomaro.Picture FLC 320x200 bpp=8 frames=4>".
            return "<pomaro.Picture " + p.kind + " " + std::to_string(p.width) + "x" +
                   std::to_string(p.height) + " bpp=" + std::to_string(p.bpp) +
                   " frames=" + std::to_string(p.count) + ">";
        });

    m.def(
        "open",
        [](const py::object& path, bool tolerant) {
            Origin origin;
            origin.path = PathOf(path);
            origin.tolerant = tolerant;
            // The type comes from the name even for a tolerant read.
            origin.type = ImageTypeOfPath(origin.path.c_str());
            return OpenPicture(std::move(origin));
        },
        py::arg("path"), py::arg("tolerant") = false,
        "Reads the picture at path; its kind comes from the name's last extension.");
    m.def(
        "from_bytes",
        [](const py::buffer& data, const std::string& kind, bool tolerant) {
            Origin origin;
            // An unknown kind raises UnknownType before the buffer is requested.
            origin.type = TypeOfKind(kind);
            const py::buffer_info info = data.request();
            // The bytes are copied as one block, so only a C-contiguous buffer gives them in
            // order.
            if (!PyBuffer_IsContiguous(info.view(), 'C'))
                throw py::value_error("data must be contiguous bytes");
            const auto* begin = static_cast<const std::uint8_t*>(info.ptr);
            // Size in bytes is items times item size: 10 int32 items give 40 bytes.
            const std::size_t size = static_cast<std::size_t>(info.size * info.itemsize);
            // The copy lets the Picture reload from its own bytes after the caller's buffer is
            // gone.
            origin.bytes = std::make_shared<const std::vector<std::uint8_t>>(begin, begin + size);
            origin.tolerant = tolerant;
            return OpenPicture(std::move(origin));
        },
        py::arg("data"), py::arg("kind"), py::arg("tolerant") = false,
        "Reads a picture of the given kind ('PCX', 'TGA', 'FLI', 'FLC', 'ANM') from bytes.");
    m.def(
        "exact_reading",
        [](const py::object& path) {
            const std::string name = PathOf(path);
            const char* reason = nullptr;
            // A separate ZIMAGE probes the file, still under Decoding like every reader call.
            const ExactReading reading = Decoding([&] {
                ZIMAGE probe;
                return probe.GetExactReading(name.c_str(), &reason);
            });
            // reason is turned into a str here, inside the call that set it.
            return py::make_tuple(ExactReadingText(reading),
                                  reason ? py::object(py::str(reason)) : py::object(py::none()));
        },
        py::arg("path"),
        "How the exact reader treats the file: ('takes' | 'refuses' | 'black' | 'mirrored', "
        "the reason a tolerant read would give or None).");
    DefineGif(m);
    DefinePillowGlue(m);
}
