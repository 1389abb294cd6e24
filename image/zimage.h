// ZIMAGE: probes picture files and loads them into pixel buffers (PCX, TGA, FLI/FLC, ANM).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "image/source.h"

// Image type codes; 2 is not assigned.
constexpr std::int32_t IMG_NONE = 0;
constexpr std::int32_t IMG_PCX = 1;
constexpr std::int32_t IMG_TGA = 3;
constexpr std::int32_t IMG_FLC = 4; // FLI and FLC
constexpr std::int32_t IMG_ANM = 5;

// What the header probe reports of a file. Fields a probe does not set keep their values.
struct IMAGEINFO {
    std::int32_t type = IMG_NONE;
    std::uint16_t reserved = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::int16_t bpp = 0;
    std::int16_t frames = 0;
    std::int16_t still = 0;
};

// Why the last Load or reader call gave no picture; the public result stays a null buffer.
enum class LoadError {
    None,
    CannotOpen,  // no dot, missing file, unknown extension
    Truncated,   // the file ends before what its header claims
    Malformed,   // a field or a chunk that cannot be right
    Unsupported, // a valid file of a kind this library does not read
    OverLimit,   // a picture larger than the library's pixel limit
    NoMoreFrames,
    OutOfMemory,
};

const char* LoadErrorText(LoadError error);

// The type that LoadFile takes for a path: from the last extension of the file's own name, in
// any letter case; IMG_NONE when it names none. Touches no file.
std::int32_t ImageTypeOfPath(const char* path);

class ZIMAGE {
  public:
    ZIMAGE();
    ~ZIMAGE();
    ZIMAGE(const ZIMAGE&) = delete;
    ZIMAGE& operator=(const ZIMAGE&) = delete;

    // Closes the file and frees the working buffer; the palette is kept.
    void Reset();

    // The probes touch no member: any object answers them, also one in the middle of an
    // animation.
    std::int32_t GetImageType(const char* name) const;
    void GetImageInfo(const char* name, IMAGEINFO* info) const;
    void GetPCXInfo(const char* name, IMAGEINFO* info) const;
    void GetTGAInfo(const char* name, IMAGEINFO* info) const;
    void GetFLCInfo(const char* name, IMAGEINFO* info) const;
    void GetANMInfo(const char* name, IMAGEINFO* info) const;

    // Loads the picture (the first frame of an animation) into pixels, or into a buffer it
    // allocates with malloc when pixels is null; the caller frees that buffer. Null on failure.
    std::uint8_t* Load(const char* name, std::uint8_t* pixels);
    // Load for a path: the type comes from the file's own name, by its last extension, so
    // folders with dots in their names are no hindrance; everything else is as Load.
    std::uint8_t* LoadFile(const char* path, std::uint8_t* pixels);

    // Load for a picture of the given type (IMG_PCX ... IMG_ANM) already in memory: the same
    // results without a file. The readers borrow the bytes, which must stay valid until the
    // last frame of an animation is read or the object is reset; fp stays null.
    std::uint8_t* LoadFromMemory(const std::uint8_t* data, std::size_t size, std::int32_t type,
                                 std::uint8_t* pixels);

    // The readers work on the open fp (or on the bytes of LoadFromMemory). The animation readers,
    // called again with the picture they returned, decode the next frame over it.
    std::uint8_t* ReadPCX(std::uint8_t* pixels);
    std::uint8_t* ReadTGA(std::uint8_t* pixels);
    std::uint8_t* ReadFLC(std::uint8_t* pixels);
    std::uint8_t* ReadANM(std::uint8_t* pixels);

    std::FILE* fp = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bpp = 0;
    std::int32_t type = IMG_NONE;
    std::uint8_t isFLC = 0;
    std::vector<std::uint8_t> buffer; // working buffer: a file body, a chunk or a record
    std::uint8_t palette[768] = {};
    std::uint32_t frames = 0;
    std::uint32_t frame = 0;
    std::uint32_t paletteChanged = 0;

    LoadError lastError = LoadError::None;

  private:
    std::uint8_t* Fail(LoadError error);
    // Points the readers' input at the bytes of LoadFromMemory, or else at fp; false when
    // there is neither.
    bool AttachInput();
    std::uint8_t* ReadFirst(std::uint8_t* pixels);

    imageio::Source input_;
};
