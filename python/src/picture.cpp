// Pictures over the readers: opening, stepping through frames, and the readers' shared state.
#include "picture.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/colour.h"
#include "image/animation.h"
#include "image/fileio.h"
#include "image/flc.h"
#include "image/probe.h"
#include "platform/files.h"

namespace pomaro_python {

// Guards the readers' shared state: taken by Decoding around reader calls and tried without
// waiting by Take.
std::mutex DecodeMutex;

namespace {

// Which picture the readers' file-level state belongs to: another picture's next frame starts
// over from its first (0: none). Guarded by DecodeMutex.
std::uint64_t StateOwner = 0;
// Ids start at 1 so that StateOwner 0 means no owner.
std::uint64_t NextPictureId = 1;

// An animation file read whole: larger than any the readers' frame limits let through.
constexpr std::uint64_t kMaxAnimationFileBytes = std::uint64_t{1} << 31;

// A failed read of an animation file raises the same classes a failed LoadFile would; unlisted
// failures become CannotOpen.
LoadError ErrorOfRead(platform::ReadFailure failure) {
    switch (failure) {
    case platform::ReadFailure::None:
        return LoadError::None;
    case platform::ReadFailure::NotFound:
        return LoadError::NotFound;
    case platform::ReadFailure::PermissionDenied:
        return LoadError::PermissionDenied;
    case platform::ReadFailure::NotRegularFile:
        return LoadError::NotRegularFile;
    case platform::ReadFailure::TooLarge:
        return LoadError::OverLimit;
    default:
        return LoadError::CannotOpen;
    }
}

} // namespace

BufferPool::~BufferPool() {
    // Only spare buffers live here; buffers in use are not freed by the pool.
    for (std::uint8_t* bytes : spare_)
        std::free(bytes);
}

std::uint8_t* BufferPool::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty pool returns null and the caller allocates.
    if (spare_.empty()) return nullptr;
    std::uint8_t* bytes = spare_.back();
    spare_.pop_back();
    return bytes;
}

void BufferPool::Give(std::uint8_t* bytes) {
    {
        // Two are enough for a loop that keeps one frame while it takes the next.
        std::lock_guard<std::mutex> lock(mutex_);
        // A third spare is freed at once instead of kept.
        if (spare_.size() < 2) {
            spare_.push_back(bytes);
            return;
        }
    }
    // free runs after the lock is released.
    std::free(bytes);
}

Picture::Picture(Origin from) : origin(std::move(from)), id(NextPictureId++) {}

Failure Picture::LoadFirstLocked() {
    // A fresh ZIMAGE makes each load start from the first frame with no leftover reader state.
    image = std::make_unique<ZIMAGE>();
    current = false;
    // Empty bytes still need a non-null pointer, passed with size 0.
    static const std::uint8_t kNothing = 0;
    const LoadOptions options{origin.tolerant};
    LoadReport report;
    std::uint8_t* data =
        origin.bytes
            ? image->LoadFromMemory(origin.bytes->empty() ? &kNothing : origin.bytes->data(),
                                    origin.bytes->size(), origin.type, nullptr, options, &report)
            : image->LoadFile(origin.path.c_str(), nullptr, options, &report);
    // On failure current stays false and StateOwner keeps its previous owner.
    if (!data) return FailureOf(report.error);
    pixels = std::make_shared<Buffer>(data);
    index = 0;
    current = true;
    // This picture now owns the readers' state; another picture that seeks later reloads itself
    // first.
    StateOwner = id;
    TakeFrameState();
    return {};
}

Failure Picture::SeekLocked(std::uint32_t n) {
    // Reloads when another picture owns the state, after a failed frame, or to go back, because
    // frames decode only forward from the one before.
    if (StateOwner != id || !current || n < index)
        if (Failure failure = LoadFirstLocked()) return failure;
    while (index < n) {
        // A frame handed out as an array keeps its bytes: the next decodes over a copy.
        if (pixels.use_count() > 1) {
            const std::size_t size = FrameBytes();
            std::uint8_t* copy = pool->Take();
            // A zero size still asks for one byte, so null here means only that memory ran out.
            if (!copy) copy = static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
            if (!copy) throw std::bad_alloc();
            std::memcpy(copy, pixels->data, size);
            pixels = std::make_shared<Buffer>(copy, pool);
        }
        std::uint8_t* next =
            image->type == IMG_FLC ? image->ReadFLC(pixels->data) : image->ReadANM(pixels->data);
        if (!next) {
            current = false;
            // Giving up the state makes the next use reload from the first frame.
            StateOwner = 0;
            // index + 2 is the 1-based number of the failing frame: stepping from index 0, frame 2
            // of count failed.
            return FailureOf(image->Report().error, "frame " + std::to_string(index + 2) + " of " +
                                                        std::to_string(count) + ": ");
        }
        ++index;
        TakeFrameState();
    }
    return {};
}

std::size_t Picture::FrameBytes() const {
    // Bytes per pixel rounded up: 15 bits take (15 + 7) / 8 = 2 bytes, so a 320 x 200 15-bit frame
    // is 128000 bytes.
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
           static_cast<std::size_t>((bpp + 7) / 8);
}

void Picture::TakeFrameState() {
    // Copied after each frame, since a frame may change the palette and carry its own warning.
    std::memcpy(palette.data(), image->palette, palette.size());
    warning = image->Report().warning;
}

void Picture::Describe() {
    width = image->width;
    height = image->height;
    bpp = image->bpp;
    kind = imageio::ImageTypeName(image->type, image->isFLC != 0);
    if (const char* reason = image->Report().toleratedReason) tolerated = reason;
    animation = image->type == IMG_FLC || image->type == IMG_ANM;
    // An animation whose header counts no frames still has one.
    count = animation ? std::max<std::uint32_t>(image->frames, 1) : 1;
    // An 8-bit TGA read as stored comes without a palette.
    hasPalette = bpp == 8 && !(image->type == IMG_TGA && !tolerated);
    // Only animation bytes get here: OpenPicture reads an animation's path into bytes, so both
    // ways in reach the tick below.
    if (!animation || !origin.bytes) return;
    // A zeroed probe-size head, so a file shorter than the probe reads as zeros past its end.
    std::uint8_t head[imageio::kProbeSize] = {};
    std::memcpy(head, origin.bytes->data(), std::min(origin.bytes->size(), sizeof head));
    // levels64 can be true only for FLC, and then Shown widens its palettes.
    levels64 =
        image->type == IMG_FLC && FlcPaletteHas64Levels(origin.bytes->data(), origin.bytes->size());
    AnimationTick(image->type, head, tickNumerator, tickDenominator);
    delays = FrameDelays(count, tickNumerator, tickDenominator);
}

std::array<std::uint8_t, 768> Picture::Shown(const std::array<std::uint8_t, 768>& stored) const {
    std::array<std::uint8_t, 768> shown = stored;
    // Only a flic palette with 6-bit levels is widened; others return as stored.
    if (levels64) colour::WidenPalette6(shown.data(), shown.size());
    return shown;
}

void RaiseFailure(const Picture& picture, const Failure& failure) {
    Raise(failure.cls, picture.Where(), failure.reason);
}

PicturePtr OpenPicture(Origin origin) {
    auto picture = std::make_shared<Picture>(std::move(origin));
    const Failure failure = Decoding([&] {
        Origin& from = picture->origin;
        // Animations are read whole, so every reload and the tick in Describe work from the same
        // bytes.
        if (!from.bytes && (from.type == IMG_FLC || from.type == IMG_ANM)) {
            auto bytes = std::make_shared<std::vector<std::uint8_t>>();
            if (const LoadError error = ErrorOfRead(
                    platform::ReadRegularFile(from.path, kMaxAnimationFileBytes, *bytes));
                error != LoadError::None)
                return FailureOf(error);
            from.bytes = std::move(bytes);
        }
        Failure f = picture->LoadFirstLocked();
        // Describe runs only after a successful first frame, reading its dimensions and report.
        if (!f) picture->Describe();
        return f;
    });
    // Raised after Decoding returns, with the GIL held again.
    if (failure) RaiseFailure(*picture, failure);
    return picture;
}

Snapshot Take(Picture& picture, std::optional<std::uint32_t> n) {
    Snapshot snapshot;
    // The frame already there is taken with the GIL held: try_lock never waits, so the lock
    // order (GIL released before this lock is waited for) still holds.
    if (std::unique_lock<std::mutex> lock(DecodeMutex, std::try_to_lock);
        lock && picture.current && picture.index == n.value_or(picture.index)) {
        // Fast path: the lock was got, the picture is current and at the frame asked for, so the
        // shared pointer and a copy of the state are taken.
        snapshot.pixels = picture.pixels;
        snapshot.palette = picture.palette;
        snapshot.warning = picture.warning;
        snapshot.index = picture.index;
        return snapshot;
    }
    const Failure failure = Decoding([&] {
        const std::uint32_t target = n.value_or(picture.index);
        // Otherwise it seeks, which may reload from the first frame.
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

std::string PathOf(const py::handle& path) {
    // As os.fsencode, and a name with a NUL byte refused rather than cut short there.
    PyObject* bytes = nullptr;
    // Accepts str, bytes or an os.PathLike, and sets a Python error on failure, a NUL byte
    // included.
    if (!PyUnicode_FSConverter(path.ptr(), &bytes)) throw py::error_already_set();
    // owned releases the bytes object when the function ends, after the copy below.
    const py::bytes owned = py::reinterpret_steal<py::bytes>(bytes);
    return std::string(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
}

std::int32_t TypeOfKind(const std::string& kind) {
    std::string upper = kind;
    // Case-insensitive: "flc" and "Fli" both match.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "PCX") return IMG_PCX;
    if (upper == "TGA") return IMG_TGA;
    // FLI and FLC share one reader type.
    if (upper == "FLI" || upper == "FLC") return IMG_FLC;
    if (upper == "ANM") return IMG_ANM;
    // Raise never returns, so no value follows.
    Raise(Errors.unknownType, "", "kind '" + kind + "' is not one of PCX, TGA, FLI, FLC, ANM");
}

} // namespace pomaro_python
