// pomaro._pomaro: the image library for Python scripts. Pictures and animation frames as numpy
// arrays over the library's own buffers, refusals as exceptions, animations as GIF.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/colour.h"
#include "image/animation.h"
#include "image/fileio.h"
#include "image/flc.h"
#include "image/gif_writer.h"
#include "image/pixels.h"
#include "image/probe.h"
#include "image/zimage.h"
#include "platform/messagebox.h"

namespace py = pybind11;

namespace {

// The readers keep a header record per format and the ANM page table at file level, so one
// picture decodes at a time. Lock order: the GIL is released first, then this is taken; it is
// never held while waiting for the GIL.
std::mutex DecodeMutex;
// Which picture the readers' file-level state belongs to: another picture's next frame starts
// over from its first (0: none). Guarded by DecodeMutex.
std::uint64_t StateOwner = 0;
std::uint64_t NextPictureId = 1;
// What the library reported through its message box during the current call (DecodeMutex).
std::string LibraryReport;

// The exception classes, created at import.
struct ErrorClasses {
    PyObject* base = nullptr;
    PyObject* notFound = nullptr;
    PyObject* permissionDenied = nullptr;
    PyObject* cannotOpen = nullptr;
    PyObject* unknownType = nullptr;
    PyObject* damaged = nullptr;
    PyObject* truncated = nullptr;
    PyObject* malformed = nullptr;
    PyObject* unsupported = nullptr;
    PyObject* tooLarge = nullptr;
    PyObject* outOfMemory = nullptr;
    PyObject* cannotWrite = nullptr;
} Errors;

PyObject* ClassFor(LoadError error) {
    switch (error) {
    case LoadError::NotFound:
        return Errors.notFound;
    case LoadError::PermissionDenied:
        return Errors.permissionDenied;
    case LoadError::CannotOpen:
    case LoadError::NotRegularFile:
        return Errors.cannotOpen;
    case LoadError::UnknownType:
        return Errors.unknownType;
    case LoadError::Truncated:
        return Errors.truncated;
    case LoadError::Malformed:
    case LoadError::NoMoreFrames: // a frame the header counts is not there
        return Errors.malformed;
    case LoadError::Unsupported:
        return Errors.unsupported;
    case LoadError::OverLimit:
        return Errors.tooLarge;
    case LoadError::OutOfMemory:
        return Errors.outOfMemory;
    default:
        return Errors.base;
    }
}

// Raises cls with "where: reason"; the exception's reason attribute holds the reason alone.
[[noreturn]] void Raise(PyObject* cls, const std::string& where, const std::string& reason) {
    const std::string message = where.empty() ? reason : where + ": " + reason;
    py::object error = py::reinterpret_borrow<py::object>(cls)(message);
    error.attr("reason") = reason;
    PyErr_SetObject(cls, error.ptr());
    throw py::error_already_set();
}

// The outcome of a call made without the GIL, raised once the GIL is back.
struct Failure {
    PyObject* cls = nullptr;
    std::string reason;
    explicit operator bool() const { return cls != nullptr; }
};

Failure FailureOf(LoadError error, const std::string& prefix = {}) {
    std::string reason =
        prefix + LoadErrorText(error == LoadError::None ? LoadError::Malformed : error);
    if (!LibraryReport.empty()) reason += " (" + LibraryReport + ")";
    return {ClassFor(error), reason};
}

// Runs f without the GIL and with the readers to itself.
template <class F> auto Decoding(F&& f) {
    py::gil_scoped_release released;
    std::lock_guard<std::mutex> lock(DecodeMutex);
    LibraryReport.clear();
    return f();
}

// A buffer the library allocated with malloc, freed when the last array over it goes.
struct Buffer {
    explicit Buffer(std::uint8_t* bytes) : data(bytes) {}
    ~Buffer() { std::free(data); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    std::uint8_t* data;
};
using BufferPtr = std::shared_ptr<Buffer>;

// A read-only array over buffer (no copy) that keeps it alive.
py::array ShareBuffer(const BufferPtr& buffer, const py::dtype& dtype,
                      std::vector<py::ssize_t> shape) {
    auto* owner = new BufferPtr(buffer);
    py::capsule capsule(owner, [](void* p) { delete static_cast<BufferPtr*>(p); });
    py::array array(dtype, std::move(shape), {}, buffer->data, capsule);
    py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return array;
}

// Where a picture's bytes come from: a file, or bytes the picture keeps.
struct Origin {
    std::string path;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::int32_t type = IMG_NONE;
    bool tolerant = false;
};

class Picture {
  public:
    explicit Picture(Origin from) : origin(std::move(from)), id(NextPictureId++) {}

    Origin origin;
    const std::uint64_t id;
    std::unique_ptr<ZIMAGE> image;
    BufferPtr pixels;     // the current frame, as the reader returned it
    bool current = false; // pixels hold frame index (false after a failed step)
    std::uint32_t index = 0;
    std::uint32_t count = 1;
    bool animation = false;
    int width = 0, height = 0, bpp = 0;
    std::string kind;
    std::optional<std::string> tolerated;
    std::string warning; // the current frame's
    bool hasPalette = false;
    bool levels64 = false; // a flic whose palette holds 6-bit levels
    std::uint32_t tickNumerator = 0, tickDenominator = 1;
    std::vector<std::uint16_t> delays; // centiseconds, as the GIF writer gives them
    std::array<std::uint8_t, 768> palette{};

    std::string Where() const { return origin.bytes ? "<bytes>" : origin.path; }

    // The first frame, from the start of the file. DecodeMutex held.
    Failure LoadFirstLocked() {
        image = std::make_unique<ZIMAGE>();
        current = false;
        static const std::uint8_t kNothing = 0;
        const LoadOptions options{origin.tolerant};
        LoadReport report;
        std::uint8_t* data = origin.bytes
                                 ? image->LoadFromMemory(
                                       origin.bytes->empty() ? &kNothing : origin.bytes->data(),
                                       origin.bytes->size(), origin.type, nullptr, options, &report)
                                 : image->LoadFile(origin.path.c_str(), nullptr, options, &report);
        if (!data) return FailureOf(report.error);
        pixels = std::make_shared<Buffer>(data);
        index = 0;
        current = true;
        StateOwner = id;
        TakeFrameState();
        return {};
    }

    // Frame n, from where the readers stand when they are this picture's, else from the start.
    Failure SeekLocked(std::uint32_t n) {
        if (StateOwner != id || !current || n < index)
            if (Failure failure = LoadFirstLocked()) return failure;
        while (index < n) {
            // A frame handed out as an array keeps its bytes: the next decodes over a copy.
            if (pixels.use_count() > 1) {
                const std::size_t size = FrameBytes();
                auto* copy = static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
                if (!copy) throw std::bad_alloc();
                std::memcpy(copy, pixels->data, size);
                pixels = std::make_shared<Buffer>(copy);
            }
            std::uint8_t* next = image->type == IMG_FLC ? image->ReadFLC(pixels->data)
                                                        : image->ReadANM(pixels->data);
            if (!next) {
                current = false;
                StateOwner = 0;
                return FailureOf(image->Report().error, "frame " + std::to_string(index + 2) +
                                                            " of " + std::to_string(count) + ": ");
            }
            ++index;
            TakeFrameState();
        }
        return {};
    }

    std::size_t FrameBytes() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
               static_cast<std::size_t>((bpp + 7) / 8);
    }

    void TakeFrameState() {
        std::memcpy(palette.data(), image->palette, palette.size());
        const LoadWarning frameWarning = image->Report().warning;
        warning = frameWarning == LoadWarning::None ? "" : LoadWarningText(frameWarning);
    }

    // The picture's fields after the first load. DecodeMutex held.
    void Describe() {
        width = image->width;
        height = image->height;
        bpp = image->bpp;
        kind = imageio::ImageTypeName(image->type, image->isFLC != 0);
        if (const char* reason = image->Report().toleratedReason) tolerated = reason;
        animation = image->type == IMG_FLC || image->type == IMG_ANM;
        count = animation ? std::max<std::uint32_t>(image->frames, 1) : 1;
        // An 8-bit TGA read as stored comes without a palette.
        hasPalette = bpp == 8 && !(image->type == IMG_TGA && !tolerated);
        if (!animation) return;
        std::uint8_t head[imageio::kProbeSize] = {};
        if (origin.bytes) {
            std::memcpy(head, origin.bytes->data(), std::min(origin.bytes->size(), sizeof head));
            levels64 = image->type == IMG_FLC &&
                       FlcPaletteHas64Levels(origin.bytes->data(), origin.bytes->size());
        } else {
            imageio::ReadFileHead(origin.path.c_str(), head, sizeof head);
            levels64 = image->type == IMG_FLC && FlcPaletteHas64Levels(origin.path.c_str());
        }
        AnimationTick(image->type, head, tickNumerator, tickDenominator);
        delays = FrameDelays(count, tickNumerator, tickDenominator);
    }

    // A palette as the screen shows it: a flic's 6-bit levels widened.
    std::array<std::uint8_t, 768> Shown(const std::array<std::uint8_t, 768>& stored) const {
        std::array<std::uint8_t, 768> shown = stored;
        if (levels64) colour::WidenPalette6(shown.data(), shown.size());
        return shown;
    }
};

using PicturePtr = std::shared_ptr<Picture>;

[[noreturn]] void RaiseFailure(const Picture& picture, const Failure& failure) {
    Raise(failure.cls, picture.Where(), failure.reason);
}

PicturePtr OpenPicture(Origin origin) {
    auto picture = std::make_shared<Picture>(std::move(origin));
    const Failure failure = Decoding([&] {
        Failure f = picture->LoadFirstLocked();
        if (!f) picture->Describe();
        return f;
    });
    if (failure) RaiseFailure(*picture, failure);
    return picture;
}

// The state of one frame, taken in one step: a picture shared between threads may be moved
// to another frame by one while another reads it.
struct Snapshot {
    BufferPtr pixels;
    std::array<std::uint8_t, 768> palette{};
    std::string warning;
    std::uint32_t index = 0;
};

// Frame n (or the current frame), decoded if the picture is not there.
Snapshot Take(Picture& picture, std::optional<std::uint32_t> n = std::nullopt) {
    Snapshot snapshot;
    const Failure failure = Decoding([&] {
        const std::uint32_t target = n.value_or(picture.index);
        if (!picture.current || picture.index != target)
            if (Failure f = picture.SeekLocked(target)) return f;
        snapshot.pixels = picture.pixels;
        snapshot.palette = picture.palette;
        snapshot.warning = picture.warning;
        snapshot.index = picture.index;
        return Failure{};
    });
    if (failure) RaiseFailure(picture, failure);
    return snapshot;
}

// The path as the file system takes it: str, bytes or os.PathLike.
std::string PathOf(const py::handle& path) {
    return py::bytes(py::module_::import("os").attr("fsencode")(path)).cast<std::string>();
}

std::int32_t TypeOfKind(const std::string& kind) {
    std::string upper = kind;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "PCX") return IMG_PCX;
    if (upper == "TGA") return IMG_TGA;
    if (upper == "FLI" || upper == "FLC") return IMG_FLC;
    if (upper == "ANM") return IMG_ANM;
    Raise(Errors.unknownType, "", "kind '" + kind + "' is not one of PCX, TGA, FLI, FLC, ANM");
}

py::object PaletteArray(const std::array<std::uint8_t, 768>& palette) {
    py::array_t<std::uint8_t> array({256, 3});
    std::memcpy(array.mutable_data(), palette.data(), palette.size());
    return array;
}

py::array PixelArray(const Picture& picture, const BufferPtr& pixels) {
    const py::ssize_t h = picture.height, w = picture.width;
    switch (picture.bpp) {
    case 8:
        return ShareBuffer(pixels, py::dtype::of<std::uint8_t>(), {h, w});
    case 15:
    case 16:
        return ShareBuffer(pixels, py::dtype("<u2"), {h, w});
    case 24:
        return ShareBuffer(pixels, py::dtype::of<std::uint8_t>(), {h, w, 3});
    case 32:
        return ShareBuffer(pixels, py::dtype::of<std::uint8_t>(), {h, w, 4});
    default: // a depth the exact TGA reader returns undecoded: its bytes per pixel as stored
        return ShareBuffer(pixels, py::dtype::of<std::uint8_t>(),
                           {h, w, static_cast<py::ssize_t>((picture.bpp + 7) / 8)});
    }
}

// The current frame as the screen shows it: red, green, blue, alpha.
py::array Rgba(Picture& picture) {
    const Snapshot frame = Take(picture);
    if (picture.bpp == 8 && !picture.hasPalette)
        Raise(Errors.unsupported, picture.Where(), "an 8-bit TGA has no palette to show it with");
    const std::size_t count =
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    py::array_t<std::uint8_t> out({static_cast<py::ssize_t>(picture.height),
                                   static_cast<py::ssize_t>(picture.width), py::ssize_t{4}});
    std::uint8_t* rgba = out.mutable_data();
    const std::uint8_t* src = frame.pixels->data;
    const std::array<std::uint8_t, 768> shown = picture.Shown(frame.palette);
    bool converted = false;
    {
        py::gil_scoped_release released;
        converted = imageio::PixelsToRgb(src, count, picture.bpp, shown.data(), 4,
                                         imageio::AlphaRule::AsStored, rgba);
    }
    if (!converted)
        Raise(Errors.unsupported, picture.Where(),
              std::to_string(picture.bpp) + " bits per pixel cannot be shown");
    return out;
}

// One frame handed to Python: its own pixels, whatever the picture decodes next.
struct Frame {
    std::uint32_t index = 0;
    py::array pixels;
    py::object palette;
    double delay = 0;
    std::string warning;
};

Frame FrameOf(Picture& picture, std::uint32_t n) {
    const Snapshot snapshot = Take(picture, n);
    Frame frame;
    frame.index = n;
    frame.pixels = PixelArray(picture, snapshot.pixels);
    frame.palette = picture.hasPalette ? PaletteArray(picture.Shown(snapshot.palette)) : py::none();
    frame.delay = picture.animation ? picture.delays[n] / 100.0 : 0.0;
    frame.warning = snapshot.warning;
    return frame;
}

struct FrameIterator {
    PicturePtr picture;
    std::uint32_t next = 0;
};

std::vector<std::uint8_t> ScaleUp(const std::uint8_t* pixels, int width, int height, int scale) {
    const std::size_t w = static_cast<std::size_t>(width), s = static_cast<std::size_t>(scale);
    std::vector<std::uint8_t> out(w * s * static_cast<std::size_t>(height) * s);
    std::uint8_t* o = out.data();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* rowStart = o;
        for (std::size_t x = 0; x < w; ++x) {
            std::memset(o, pixels[static_cast<std::size_t>(y) * w + x], s);
            o += s;
        }
        for (int r = 1; r < scale; ++r) {
            std::memcpy(o, rowStart, w * s);
            o += w * s;
        }
    }
    return out;
}

void Warn(const std::string& text) {
    if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) < 0) throw py::error_already_set();
}

// Every frame of the animation as a looping GIF, read tolerantly, as pomaro-cli render writes it.
void WriteGif(const py::object& source, const py::object& out, int scale) {
    if (scale < 1 || scale > 16) throw py::value_error("scale is 1 to 16");
    Origin origin;
    if (py::isinstance<Picture>(source))
        origin = source.cast<Picture&>().origin;
    else
        origin.path = PathOf(source);
    origin.tolerant = true;
    if (!origin.bytes) origin.type = ImageTypeOfPath(origin.path.c_str());
    const std::string outPath = PathOf(out);
    const std::string where = origin.bytes ? "<bytes>" : origin.path;
    if (origin.type != IMG_FLC && origin.type != IMG_ANM)
        Raise(Errors.unsupported, where, "only an FLI, FLC or ANM animation is written as a GIF");
    std::error_code ec;
    if (!origin.bytes && std::filesystem::equivalent(origin.path, outPath, ec))
        Raise(Errors.cannotWrite, outPath, "the GIF would replace the animation it is made of");
    PicturePtr picture = OpenPicture(origin);
    if (picture->bpp != 8) Raise(Errors.unsupported, where, "not an 8-bit animation");
    const std::uint64_t area =
        static_cast<std::uint64_t>(picture->width) * static_cast<std::uint64_t>(picture->height);
    const std::uint64_t frameBytes = area + 768;
    const std::uint64_t count = picture->count;
    if (count > kMaxAnimationBytes / frameBytes)
        Raise(Errors.tooLarge, where,
              std::to_string(count) + " frames of " + std::to_string(picture->width) + " x " +
                  std::to_string(picture->height) + " would take " +
                  std::to_string((count * frameBytes) >> 20) + " MiB, over the limit of " +
                  std::to_string(kMaxAnimationBytes >> 20) + " MiB");
    const std::uint64_t side = static_cast<std::uint64_t>(scale);
    if (static_cast<std::uint64_t>(picture->width) * side > 65535 ||
        static_cast<std::uint64_t>(picture->height) * side > 65535 ||
        area * side * side * count > kMaxAnimationBytes)
        Raise(Errors.tooLarge, where,
              "scaled by " + std::to_string(scale) + " the animation is too large for a GIF here");
    if (picture->tolerated) Warn(where + ": " + *picture->tolerated);

    std::string warning, error;
    const bool written = Decoding([&] {
        std::vector<std::vector<std::uint8_t>> pixels;
        std::vector<std::array<std::uint8_t, 768>> palettes;
        for (std::uint32_t n = 0; n < picture->count; ++n) {
            if (Failure failure = picture->SeekLocked(n)) {
                const LoadError why = picture->image->Report().error;
                warning = "frame " + std::to_string(n + 1) + " of " + std::to_string(count) + ": " +
                          (why == LoadError::None ? "it cannot be read" : LoadErrorText(why)) +
                          "; frames 1 to " + std::to_string(n) + " are kept";
                break;
            }
            // The first frame decoded with a warning is told, as the CLI's GIF output tells it.
            if (warning.empty() && !picture->warning.empty())
                warning = "frame " + std::to_string(n + 1) + " of " + std::to_string(count) + ": " +
                          picture->warning;
            const std::uint8_t* data = picture->pixels->data;
            pixels.push_back(scale > 1 ? ScaleUp(data, picture->width, picture->height, scale)
                                       : std::vector<std::uint8_t>(data, data + area));
            palettes.push_back(picture->Shown(picture->palette));
        }
        const std::vector<std::uint16_t> delays =
            FrameDelays(pixels.size(), picture->tickNumerator, picture->tickDenominator);
        std::vector<platform::GifFrame> frames;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            frames.push_back({pixels[i].data(), palettes[i].data(), delays[i]});
        return imageio::WriteAnimatedGif(outPath, picture->width * scale, picture->height * scale,
                                         frames, error);
    });
    if (!warning.empty()) Warn(where + ": warning: " + warning);
    if (!written) Raise(Errors.cannotWrite, outPath, error);
}

PyObject* NewError(py::module_& m, const char* name, PyObject* bases, const char* doc) {
    const std::string qualified = std::string("pomaro.") + name;
    PyObject* cls = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases, nullptr);
    if (!cls) throw py::error_already_set();
    m.add_object(name, py::reinterpret_borrow<py::object>(cls));
    return cls;
}

PyObject* Bases(std::initializer_list<PyObject*> bases) {
    PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(bases.size()));
    Py_ssize_t i = 0;
    for (PyObject* base : bases) {
        Py_INCREF(base);
        PyTuple_SET_ITEM(tuple, i++, base);
    }
    return tuple;
}

void DefineErrors(py::module_& m) {
    Errors.base = NewError(m, "Error", PyExc_Exception,
                           "Base of every refusal; str() says why, .reason is the library's text.");
    Errors.notFound =
        NewError(m, "NotFound", Bases({Errors.base, PyExc_FileNotFoundError}), "No such file.");
    Errors.permissionDenied =
        NewError(m, "PermissionDenied", Bases({Errors.base, PyExc_PermissionError}),
                 "The file may not be read.");
    Errors.cannotOpen =
        NewError(m, "CannotOpen", Bases({Errors.base, PyExc_OSError}),
                 "The file cannot be opened as a picture: not a regular file, or another reason.");
    Errors.unknownType = NewError(m, "UnknownType", Bases({Errors.base, PyExc_ValueError}),
                                  "The name's extension, or the kind given, is not one read here.");
    Errors.damaged = NewError(m, "Damaged", Bases({Errors.base, PyExc_ValueError}),
                              "The bytes cannot be a picture of their kind.");
    Errors.truncated =
        NewError(m, "Truncated", Errors.damaged, "The file ends before what its header claims.");
    Errors.malformed =
        NewError(m, "Malformed", Errors.damaged, "A field or chunk that cannot be right.");
    Errors.unsupported = NewError(m, "Unsupported", Errors.base,
                                  "A valid file of a kind this library does not read.");
    Errors.tooLarge =
        NewError(m, "TooLarge", Errors.base, "A picture over the library's pixel or memory limit.");
    Errors.outOfMemory = NewError(m, "OutOfMemory", Bases({Errors.base, PyExc_MemoryError}),
                                  "The memory for the picture could not be had.");
    Errors.cannotWrite = NewError(m, "CannotWrite", Bases({Errors.base, PyExc_OSError}),
                                  "The output cannot be written.");
}

} // namespace

PYBIND11_MODULE(_pomaro, m) {
    m.doc() = "Reads PCX, TGA, FLI/FLC and ANM pictures and animations into numpy arrays.";
    py::module_::import("numpy");
    DefineErrors(m);
    // Library reports become part of the exception's text instead of a box nobody sees.
    platform::SetMessageBoxPresenter([](const platform::MessageBoxRequest& box) {
        std::string body = box.body;
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
            body.pop_back();
        LibraryReport = LibraryReport.empty() ? body : LibraryReport + "; " + body;
        return platform::IDOK;
    });

    py::class_<Frame>(m, "Frame", "One frame of a picture, with its own copy-free pixels.")
        .def_readonly("index", &Frame::index, "Position in the animation, from 0.")
        .def_readonly("pixels", &Frame::pixels, "The frame's pixels, laid out as Picture.pixels.")
        .def_readonly("palette", &Frame::palette,
                      "(256, 3) uint8 red, green, blue as shown, or None.")
        .def_readonly("delay", &Frame::delay,
                      "Seconds the frame stays, in whole centiseconds as in a GIF; 0 for a still.")
        .def_readonly("warning", &Frame::warning,
                      "Why the frame is not fully decoded, or an empty string.")
        .def("__repr__",
             [](const Frame& f) { return "<pomaro.Frame " + std::to_string(f.index) + ">"; });

    py::class_<FrameIterator>(m, "FrameIterator", "Frames in order, decoded one at a time.")
        .def("__iter__", [](FrameIterator& it) -> FrameIterator& { return it; })
        .def("__next__", [](FrameIterator& it) {
            if (it.next >= it.picture->count) throw py::stop_iteration();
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
                return p.tolerated ? py::str(*p.tolerated) : py::object(py::none());
            },
            "Why only the tolerant reader takes the file, or None.")
        .def_property_readonly(
            "warning",
            [](Picture& p) -> py::object {
                const std::string warning = Take(p).warning;
                return warning.empty() ? py::object(py::none()) : py::str(warning);
            },
            "Why the current frame is not fully decoded, or None.")
        .def_property_readonly(
            "delay",
            [](const Picture& p) -> py::object {
                if (!p.animation) return py::none();
                return py::float_(static_cast<double>(p.tickNumerator) / p.tickDenominator);
            },
            "Seconds per frame as the header gives it, or None for a still.")
        .def_property_readonly(
            "palette",
            [](Picture& p) -> py::object {
                return p.hasPalette ? PaletteArray(p.Shown(Take(p).palette)) : py::none();
            },
            "(256, 3) uint8 red, green, blue as the screen shows them, or None.")
        .def_property_readonly(
            "stored_palette",
            [](Picture& p) -> py::object {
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
                if (n < 0) n += p->count;
                if (n < 0 || n >= p->count) throw py::index_error("no frame " + std::to_string(n));
                return FrameOf(*p, static_cast<std::uint32_t>(n));
            },
            py::arg("n"), "Frame n (from 0; negative from the end); the picture moves to it.")
        .def("__iter__",
             [](const PicturePtr& p) {
                 return FrameIterator{p, 0};
             })
        .def("__len__", [](const Picture& p) { return p.count; })
        .def("__repr__", [](const Picture& p) {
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
            origin.type = ImageTypeOfPath(origin.path.c_str());
            return OpenPicture(std::move(origin));
        },
        py::arg("path"), py::arg("tolerant") = false,
        "Reads the picture at path; its kind comes from the name's last extension.");
    m.def(
        "from_bytes",
        [](const py::buffer& data, const std::string& kind, bool tolerant) {
            Origin origin;
            origin.type = TypeOfKind(kind);
            const py::buffer_info info = data.request();
            if (!PyBuffer_IsContiguous(info.view(), 'C'))
                throw py::value_error("data must be contiguous bytes");
            const auto* begin = static_cast<const std::uint8_t*>(info.ptr);
            const std::size_t size = static_cast<std::size_t>(info.size * info.itemsize);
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
            const ExactReading reading = Decoding([&] {
                ZIMAGE probe;
                return probe.GetExactReading(name.c_str(), &reason);
            });
            return py::make_tuple(ExactReadingText(reading),
                                  reason ? py::object(py::str(reason)) : py::object(py::none()));
        },
        py::arg("path"),
        "How the exact reader treats the file: ('takes' | 'refuses' | 'black' | 'mirrored', "
        "the reason a tolerant read would give or None).");
    m.def("write_gif", &WriteGif, py::arg("source"), py::arg("out"), py::arg("scale") = 1,
          "Writes every frame of an FLI/FLC/ANM (a path or a Picture), read tolerantly, as a "
          "looping GIF: the file pomaro-cli render writes.");
}
