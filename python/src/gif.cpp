// write_gif: the library's one way from an animation to a GIF, with its refusals as exceptions.
#include <pybind11/pybind11.h>

#include "errors.h"
#include "image/animation_gif.h"
#include "image/fileio.h"
#include "picture.h"

namespace pomaro_python {

namespace {

void WriteGif(const py::object& source, const py::object& out, int scale) {
    // The scale is checked before any file is touched.
    if (scale < 1 || scale > imageio::kMaxScale)
        throw py::value_error("scale is 1 to " + std::to_string(imageio::kMaxScale));
    Origin origin;
    // A Picture lends its own origin, bytes and tolerance included; any other object is taken as a
    // path.
    if (py::isinstance<Picture>(source))
        origin = source.cast<Picture&>().origin;
    else
        origin.path = PathOf(source);
    // A path's type comes from its extension; bytes keep the type they were opened with.
    if (!origin.bytes) origin.type = ImageTypeOfPath(origin.path.c_str());
    const std::string outPath = PathOf(out);
    const std::string where = origin.path.empty() ? "<bytes>" : origin.path;
    std::vector<std::string> inputs;
    if (!origin.path.empty()) inputs.push_back(origin.path);
    // The output is checked against the source path before any decoding, and a problem is raised
    // against the output's name.
    if (const auto problem = imageio::OutputProblem(outPath, inputs))
        Raise(Errors.cannotWrite, outPath, *problem);

    imageio::AnimationSource from;
    from.path = origin.path;
    from.type = origin.type;
    if (origin.bytes) {
        // An empty vector may give a null data pointer; a static byte gives a non-null one with
        // size 0.
        static const std::uint8_t kNothing = 0;
        from.data = origin.bytes->empty() ? &kNothing : origin.bytes->data();
        from.size = origin.bytes->size();
    }
    imageio::GifReport report;
    // The writer runs through Decoding, like the readers, so the library's reports collect into
    // LibraryReport for FailureOf.
    const bool written =
        Decoding([&] { return imageio::WriteAnimationGif(from, outPath, scale, report); });
    // Warnings are issued even when writing then fails, before the exception.
    if (!report.tolerated.empty()) Warn(where + ": " + report.tolerated);
    if (!report.warning.empty()) Warn(where + ": warning: " + report.warning);
    if (written) return;
    // Raise never returns, so no case falls through to the next.
    switch (report.failure) {
    case imageio::GifFailure::CannotWrite:
        Raise(Errors.cannotWrite, outPath, report.error);
    case imageio::GifFailure::TooLarge:
        Raise(Errors.tooLarge, where, report.error);
    default:
        // A read failure keeps its own class; without one, Unsupported.
        Raise(report.readError != LoadError::None ? ClassFor(report.readError) : Errors.unsupported,
              where, report.error);
    }
}

} // namespace

void DefineGif(py::module_& m) {
    m.def("write_gif", &WriteGif, py::arg("source"), py::arg("out"), py::arg("scale") = 1,
          "Writes every frame of an FLI/FLC/ANM (a path or a Picture), read tolerantly, as a "
          "looping GIF, one frame at a time: the file pomaro-cli render writes. An existing file "
          "at out is replaced only when it is a GIF.");
}

} // namespace pomaro_python
