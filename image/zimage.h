// ZIMAGE: probes picture files and loads them into pixel buffers (PCX, TGA, FLI/FLC, ANM).
//
// New code loads with the options given and the report returned:
//   ZIMAGE image;
//   LoadReport report;
//   MallocBytes pixels(image.LoadFile(path, nullptr, LoadOptions{.tolerant = true}, &report));
//   if (!pixels) puts(LoadErrorText(report.error));
// The buffer is malloc'd and the caller's; MallocBytes (core/mallocbuffer.h) frees it. Later
// frames of an animation come from ReadFLC or ReadANM on the same object, and Report() says
// what such a call found. The public fields (tolerant, lastError, lastWarning, toleratedReason)
// are the original interface, kept for the programs written against it; they hold the same
// facts.
//
// The readers and probes keep a little state per format in their own source files, shared by
// every ZIMAGE: the last header record of each format and the ANM page table. Probe, load and
// read frames from one thread at a time, and read an ANM's later frames before another ANM is
// loaded (they are read with the page table of the last one loaded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace imageio {
class Source;
}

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
    CannotOpen,       // the file cannot be opened for another reason
    NotFound,         // no such file
    PermissionDenied, // the file may not be read
    NotRegularFile,   // a directory, FIFO, device or socket: never opened as a picture
    UnknownType,      // no dot in the name, or an extension this library does not read
    Truncated,        // the file ends before what its header claims
    Malformed,        // a field or a chunk that cannot be right
    Unsupported,      // a valid file of a kind this library does not read
    OverLimit,        // a picture larger than the library's pixel limit
    NoMoreFrames,
    OutOfMemory,
    NoPicture, // a later frame asked for without the picture the previous frame returned
};

const char* LoadErrorText(LoadError error);

// What was wrong with a picture that the last Load or reader call returned all the same: the
// picture holds what the file gave, and the rest is as the reader leaves it.
enum class LoadWarning {
    None,
    BodyEndedEarly, // the data ended before the picture was full; the rest stays as it was
    ClippedAtEdge,  // a run, packet or chunk reached past the picture's edge and was cut there
    PacketCut,      // a chunk's data ended inside a packet, which was dropped
    NoStopCode,     // an animation record ended without its stop code
};

const char* LoadWarningText(LoadWarning warning);

// True for the reasons that stop a load before a byte of the file is read: the name's type is
// not one this library reads, or the file cannot be opened as a regular file.
bool LoadErrorBeforeReading(LoadError error);

// How the exact reader (tolerant off) treats a file, as GetExactReading tells it from the header.
enum class ExactReading {
    Takes,    // the exact reader gives the picture the file holds
    Refuses,  // the exact reader returns null
    Black,    // the exact reader returns a picture without its pixels (colour-mapped, grey TGA)
    Mirrored, // the exact reader keeps a right-to-left TGA's pixels in stored order
};

const char* ExactReadingText(ExactReading reading);

// How a load reads, given with the call; the options hold for an animation's later frames.
struct LoadOptions {
    // Also read the files other decoders read and the exact reader refuses or returns black:
    //   FLI/FLC with flags other than 3, or a depth of 0 (read as 8);
    //   PCX of versions 0 to 4, without the 256-colour block (read with a grey palette), with a
    //     body that ends early (the rest black), uncompressed (encoding 0), and of the kinds
    //     1 bit (mono), 2 bits (CGA), 4 bits packed, 1 bit in 2 to 4 planes (EGA) and 8 bits in
    //     3 planes (24-bit);
    //   TGA colour-mapped (types 1 and 9: 8-bit indices, a 15/16/24/32-bit map) and grey (types
    //     3 and 11, 8 and 16 bits), true-colour files that carry a colour map, and the
    //     descriptor's right-to-left bit.
    // The new kinds come back through bpp and palette:
    //   bpp 8: palette indices, the colours in palette. Mono PCX: 0 black, 1 white. CGA, EGA and
    //     4-bit PCX: the 16 colours of the PCX header. Colour-mapped TGA: the map at its first
    //     index (a 32-bit map loses its alpha). 8-bit grey (TGA, or PCX without its palette
    //     block): entry i is grey level i. Entries nothing names are 0.
    //   bpp 24: blue, green, red bytes (24-bit PCX, as the TGA reader gives 24-bit pictures).
    //   bpp 32: blue, green, red, alpha (16-bit grey TGA: grey in all three, its alpha byte).
    // Files the exact reader takes are read by it, with the same results and cost.
    bool tolerant = false;
};

// What a load or reader call says beside its picture.
struct LoadReport {
    LoadError error = LoadError::None;
    LoadWarning warning = LoadWarning::None;
    // Why the picture could be read only tolerantly (one line, for the user), or null when the
    // exact reader gives the same picture; it stays for an animation's later frames.
    const char* toleratedReason = nullptr;
    // With toleratedReason: why the exact reader does not read the file. Unsupported for a kind
    // it does not read; Truncated or OverLimit where it refuses what the tolerant reader reads
    // past (a PCX too short for its palette block, say). None where it returns the picture
    // black or mirrored.
    LoadError exactRefusal = LoadError::None;
};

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
    // Whether the exact reader takes the file; touches no member. reason, when given, gets the
    // line a tolerant read would leave in toleratedReason (null when the exact reader takes it).
    ExactReading GetExactReading(const char* name, const char** reason = nullptr) const;

    // Loads the picture at a path (the first frame of an animation) into pixels, or into a
    // buffer it allocates with malloc when pixels is null; null on failure. The type comes from
    // the file's own name, by its last extension, so folders with dots in their names are no
    // hindrance. report, when given, gets what Report() then says.
    std::uint8_t* LoadFile(const char* path, std::uint8_t* pixels, const LoadOptions& options,
                           LoadReport* report);
    // LoadFile for a picture of the given type (IMG_PCX ... IMG_ANM) already in memory: the same
    // results without a file. The readers borrow the bytes, which must stay valid until the
    // last frame of an animation is read or the object is reset; fp stays null.
    std::uint8_t* LoadFromMemory(const std::uint8_t* data, std::size_t size, std::int32_t type,
                                 std::uint8_t* pixels, const LoadOptions& options,
                                 LoadReport* report);
    // LoadFile with the original rule for the type: the whole text after the first dot of the
    // name, so "face.pcx" but not "game.v2/face.pcx".
    std::uint8_t* Load(const char* name, std::uint8_t* pixels, const LoadOptions& options,
                       LoadReport* report);
    // What the last load or reader call reported.
    LoadReport Report() const {
        return {lastError, lastWarning, toleratedReason,
                toleratedReason ? exactRefusal_ : LoadError::None};
    }

    // The original interface: the loads above with the options in tolerant and the report in
    // the fields below.
    std::uint8_t* Load(const char* name, std::uint8_t* pixels);
    std::uint8_t* LoadFile(const char* path, std::uint8_t* pixels);
    std::uint8_t* LoadFromMemory(const std::uint8_t* data, std::size_t size, std::int32_t type,
                                 std::uint8_t* pixels);

    // The readers work on the open fp (or on the bytes of LoadFromMemory). The animation readers,
    // called again with the picture they returned, decode the next frame over it; Report()
    // says what they found.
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

    // The original interface's report and option; Report() and LoadOptions say the same.
    // The last call's error, and its warning when it returned a picture it could not fully
    // decode (None otherwise).
    LoadError lastError = LoadError::None;
    LoadWarning lastWarning = LoadWarning::None;
    // LoadOptions::tolerant, for the loads without options; Reset leaves it as set.
    bool tolerant = false;
    // LoadReport::toleratedReason of the last load. Cleared by Reset.
    const char* toleratedReason = nullptr;

  private:
    std::uint8_t* Fail(LoadError error);
    // Keeps the first warning of a call.
    void Warn(LoadWarning warning) {
        if (lastWarning == LoadWarning::None) lastWarning = warning;
    }
    // Points the readers' input at the bytes of LoadFromMemory, or else at fp; false when
    // there is neither.
    bool AttachInput();
    std::uint8_t* ReadFirst(std::uint8_t* pixels);
    std::uint8_t* OpenAndRead(const char* name, std::int32_t nameType, std::uint8_t* pixels);
    // The tolerant decoders for the kinds the exact PCX and TGA readers do not take; null
    // when the exact reader is the one to read the file.
    std::uint8_t* ReadPCXTolerant(std::uint8_t* pixels, bool& handled);
    // cutBody: the exact reader found the body cut short; it is read as far as it goes.
    std::uint8_t* ReadTGATolerant(std::uint8_t* pixels, bool& handled, bool cutBody = false);

    std::unique_ptr<imageio::Source> input_;   // where the readers take their bytes from
    LoadError exactRefusal_ = LoadError::None; // of the last tolerated read; see LoadReport
};
