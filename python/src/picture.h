// A picture or animation over the library's readers: where its bytes come from, the frame the
// readers stand on, and the lock that gives the readers to one picture at a time.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "errors.h"
#include "image/zimage.h"

namespace pomaro_python {

// The readers keep a header record per format and the ANM page table at file level, so one
// picture decodes at a time. Lock order: the GIL is released first, then this is taken; it is
// never held while waiting for the GIL.
extern std::mutex DecodeMutex;

// Runs f without the GIL and with the readers to itself.
template <class F> auto Decoding(F&& f) {
    py::gil_scoped_release released;
    std::lock_guard<std::mutex> lock(DecodeMutex);
    LibraryReport.clear();
    return f();
}

// Frame buffers of one picture that no array holds any more, kept for the next frame: a frame
// decoded over a copy then costs no allocation (a large one would be mapped and faulted in
// afresh each time). Buffers are given back from any thread, with or without the GIL.
class BufferPool {
  public:
    ~BufferPool();
    // A buffer given back, or null.
    std::uint8_t* Take();
    // Keeps bytes (malloc'd) for Take, or frees them.
    void Give(std::uint8_t* bytes);

  private:
    std::mutex mutex_;
    std::vector<std::uint8_t*> spare_;
};

// A buffer the library allocated with malloc: back to its pool, or freed, when the last array
// over it goes.
struct Buffer {
    Buffer(std::uint8_t* bytes, std::shared_ptr<BufferPool> from = nullptr)
        : data(bytes), pool(std::move(from)) {}
    ~Buffer() {
        if (pool)
            pool->Give(data);
        else
            std::free(data);
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    std::uint8_t* data;
    std::shared_ptr<BufferPool> pool;
};
using BufferPtr = std::shared_ptr<Buffer>;

// Where a picture's bytes come from: a file, or bytes the picture keeps (an animation's file is
// read into them at once, so that its frames and chunk walks never go back to the disk).
struct Origin {
    std::string path; // empty for bytes given by the caller
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::int32_t type = IMG_NONE;
    bool tolerant = false;
};

class Picture {
  public:
    explicit Picture(Origin from);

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
    LoadWarning warning = LoadWarning::None; // the current frame's
    bool hasPalette = false;
    bool levels64 = false; // a flic whose palette holds 6-bit levels
    std::uint32_t tickNumerator = 0, tickDenominator = 1;
    std::vector<std::uint16_t> delays; // centiseconds, as the GIF writer gives them
    std::array<std::uint8_t, 768> palette{};
    // Buffers of this picture's frame size, for frames decoded over a copy.
    std::shared_ptr<BufferPool> pool = std::make_shared<BufferPool>();

    std::string Where() const { return origin.path.empty() ? "<bytes>" : origin.path; }

    // The first frame, from the start of the file. DecodeMutex held.
    Failure LoadFirstLocked();
    // Frame n, from where the readers stand when they are this picture's, else from the start.
    Failure SeekLocked(std::uint32_t n);
    // The picture's fields after the first load. DecodeMutex held.
    void Describe();
    // A palette as the screen shows it: a flic's 6-bit levels widened.
    std::array<std::uint8_t, 768> Shown(const std::array<std::uint8_t, 768>& stored) const;

  private:
    std::size_t FrameBytes() const;
    void TakeFrameState();
};

using PicturePtr = std::shared_ptr<Picture>;

[[noreturn]] void RaiseFailure(const Picture& picture, const Failure& failure);

// Opens the picture and reads its first frame; raises on a refusal.
PicturePtr OpenPicture(Origin origin);

// The state of one frame, taken in one step: a picture shared between threads may be moved
// to another frame by one while another reads it.
struct Snapshot {
    BufferPtr pixels;
    std::array<std::uint8_t, 768> palette{};
    LoadWarning warning = LoadWarning::None;
    std::uint32_t index = 0;
};

// Frame n (or the current frame), decoded if the picture is not there.
Snapshot Take(Picture& picture, std::optional<std::uint32_t> n = std::nullopt);

// The path as the file system takes it: str, bytes or os.PathLike.
std::string PathOf(const py::handle& path);

// The type code of a kind: 'PCX', 'TGA', 'FLI', 'FLC' or 'ANM' in any case.
std::int32_t TypeOfKind(const std::string& kind);

} // namespace pomaro_python
