// The loader object: type probe, header probe dispatch and Load.
#include "image/zimage.h"

#include "image/fileio.h"
#include "image/probe.h"
#include "image/source.h"
#include "platform/files.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Maps each error to the line a caller can show; the final return is reached only for a value
// outside the named ones.
const char* LoadErrorText(LoadError error) {
    switch (error) {
    case LoadError::None:
        return "no error";
    case LoadError::CannotOpen:
        return "the file cannot be opened";
    case LoadError::NotFound:
        return "No such file or directory";
    case LoadError::PermissionDenied:
        return "permission denied";
    case LoadError::NotRegularFile:
        return "not a regular file";
    case LoadError::UnknownType:
        return "a type of file this library does not read";
    case LoadError::Truncated:
        return "the file is truncated";
    case LoadError::Malformed:
        return "the file is damaged";
    case LoadError::Unsupported:
        return "a kind of picture this library does not read";
    case LoadError::OverLimit:
        return "the picture is larger than the library's limit";
    case LoadError::NoMoreFrames:
        return "no more frames";
    case LoadError::OutOfMemory:
        return "out of memory";
    case LoadError::NoPicture:
        return "a later frame needs the picture the previous frame returned";
    }
    return "unknown error";
}

// Maps each warning to its text, with the same fallback as LoadErrorText for a value outside the
// named ones.
const char* LoadWarningText(LoadWarning warning) {
    switch (warning) {
    case LoadWarning::None:
        return "no warning";
    case LoadWarning::BodyEndedEarly:
        return "the picture data ends early; the rest of the picture is not decoded";
    case LoadWarning::ClippedAtEdge:
        return "the picture data reaches past the picture's edge and was cut there";
    case LoadWarning::PacketCut:
        return "the picture data ends inside a packet; the rest of it is not decoded";
    case LoadWarning::NoStopCode:
        return "a frame record ends without its stop code";
    }
    return "unknown warning";
}

// True for the five errors that OpenAndRead and LoadFromMemory return before any reader runs: a
// type the name or caller gives that is not read here, or an open that failed.
bool LoadErrorBeforeReading(LoadError error) {
    return error == LoadError::CannotOpen || error == LoadError::NotFound ||
           error == LoadError::PermissionDenied || error == LoadError::NotRegularFile ||
           error == LoadError::UnknownType;
}

// input_ is made in the initializer list so that Reset, called in the body, can detach it.
ZIMAGE::ZIMAGE() : input_(std::make_unique<imageio::Source>()) {
    Reset();
}

// Reset closes a file that an animation left open between frames.
ZIMAGE::~ZIMAGE() {
    Reset();
}

// Leaves the palette, tolerant, lastError and lastWarning as they are; each load clears the error
// and warning itself.
void ZIMAGE::Reset() {
    if (fp) std::fclose(fp);
    fp = nullptr;
    input_->Detach();
    buffer = {};
    width = height = bpp = 0;
    type = IMG_NONE;
    isFLC = 0;
    frames = frame = 0;
    paletteChanged = 0;
    toleratedReason = nullptr;
    exactRefusal_ = LoadError::None;
}

// Clears the warning so that a failed call never reports one beside its error; returns null so a
// reader can return its result directly.
std::uint8_t* ZIMAGE::Fail(LoadError error) {
    lastError = error;
    lastWarning = LoadWarning::None;
    return nullptr;
}

// Bytes given to LoadFromMemory take precedence over fp.
bool ZIMAGE::AttachInput() {
    if (input_->InMemory()) return true;
    return input_->AttachFile(fp);
}

namespace {

// The type named by the whole text after the first dot, in any letter case.
std::int32_t TypeFromName(const char* name) {
    // Takes the first dot, so "game.v2/face.pcx" compares "v2/face.pcx" and gives IMG_NONE.
    if (!name) return IMG_NONE;
    const char* dot = std::strchr(name, '.');
    if (!dot) return IMG_NONE;
    static const struct {
        const char* extension;
        std::int32_t type;
    } kTypes[] = {
        {"PCX", IMG_PCX}, {"TGA", IMG_TGA}, {"FLI", IMG_FLC}, {"FLC", IMG_FLC}, {"ANM", IMG_ANM}};
    for (const auto& entry : kTypes) {
        const char* a = dot + 1;
        const char* b = entry.extension;
        // The cast keeps a negative char out of toupper; the extensions are stored in upper case,
        // so "pcx" matches "PCX".
        while (*a && *b && std::toupper(static_cast<unsigned char>(*a)) == *b)
            ++a, ++b;
        // Both texts must end together: "a.pcx.bak" stops at the second dot while "PCX" has ended,
        // so it does not match.
        if (*a == '\0' && *b == '\0') return entry.type;
    }
    return IMG_NONE;
}

} // namespace

std::int32_t imageio::TypeOfName(const char* name) {
    return TypeFromName(name);
}

// Reads the first kProbeSize bytes of the file and hands them to the given format probe.
void imageio::ProbeFile(const char* name, IMAGEINFO* info,
                        void (*probe)(const std::uint8_t*, IMAGEINFO*)) {
    std::uint8_t head[kProbeSize];
    ReadFileHead(name, head, sizeof head);
    probe(head, info);
}

const char* imageio::ImageTypeName(std::int32_t type, bool isFLC) {
    switch (type) {
    case IMG_PCX:
        return "PCX";
    case IMG_TGA:
        return "TGA";
    case IMG_FLC:
        return isFLC ? "FLC" : "FLI";
    case IMG_ANM:
        return "ANM";
    default:
        return "NONE";
    }
}

// The text after the last separator, then after its last dot.
std::int32_t ImageTypeOfPath(const char* path) {
    // own ends up just past the last '/' or '\\'; the last dot after it is passed on, so
    // TypeFromName's first dot is that one.
    if (!path) return IMG_NONE;
    const char* own = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') own = p + 1;
    const char* dot = std::strrchr(own, '.');
    // "game.v2/face.tar.pcx" gives own "face.tar.pcx", dot ".pcx", and IMG_PCX.
    return dot ? TypeFromName(dot) : IMG_NONE;
}

// The name's type is returned only when the file also opens as a regular file; the file is closed
// at once and never read.
std::int32_t ZIMAGE::GetImageType(const char* name) const {
    const std::int32_t byName = TypeFromName(name);
    if (byName == IMG_NONE) return IMG_NONE;
    std::FILE* file = platform::OpenRegularFile(name);
    if (!file) return IMG_NONE;
    std::fclose(file);
    return byName;
}

void ZIMAGE::GetImageInfo(const char* name, IMAGEINFO* info) const {
    if (!info) return;
    // The type by name, then one open for both the type's check and the header.
    info->type = TypeFromName(name);
    std::uint8_t head[imageio::kProbeSize];
    // A failed read turns the type to IMG_NONE, so the default case sets frames to 0 and leaves
    // the other fields as they were.
    if (info->type != IMG_NONE && imageio::ReadFileHead(name, head, sizeof head) < 0)
        info->type = IMG_NONE;
    switch (info->type) {
    case IMG_PCX:
        imageio::ProbePCX(head, info);
        break;
    case IMG_TGA:
        imageio::ProbeTGA(head, info);
        break;
    case IMG_FLC:
        imageio::ProbeFLC(head, info);
        break;
    case IMG_ANM:
        imageio::ProbeANM(head, info);
        break;
    default:
        info->frames = 0;
        break;
    }
}

// Load and LoadFile differ only in how the name gives the type.
std::uint8_t* ZIMAGE::OpenAndRead(const char* name, std::int32_t nameType, std::uint8_t* pixels) {
    // Reset closes the file and buffer an earlier animation may still hold before this load's file
    // is opened.
    Reset();
    lastError = LoadError::None;
    lastWarning = LoadWarning::None;
    // The type probe's open is the load's own: the file is opened once.
    type = nameType;
    if (type == IMG_NONE) return Fail(LoadError::UnknownType);
    platform::OpenFailure failure = platform::OpenFailure::None;
    fp = platform::OpenRegularFile(name, &failure);
    if (!fp) {
        // Cleared so that the object reports no type after a failed open.
        type = IMG_NONE;
        switch (failure) {
        case platform::OpenFailure::NotFound:
            return Fail(LoadError::NotFound);
        case platform::OpenFailure::PermissionDenied:
            return Fail(LoadError::PermissionDenied);
        case platform::OpenFailure::NotRegularFile:
            return Fail(LoadError::NotRegularFile);
        default:
            return Fail(LoadError::CannotOpen);
        }
    }
    // fp stays open into ReadFirst, which decides whether it outlives this call.
    return ReadFirst(pixels);
}

std::uint8_t* ZIMAGE::Load(const char* name, std::uint8_t* pixels) {
    return OpenAndRead(name, TypeFromName(name), pixels);
}

std::uint8_t* ZIMAGE::LoadFile(const char* path, std::uint8_t* pixels) {
    return OpenAndRead(path, ImageTypeOfPath(path), pixels);
}

namespace {

// A load with its options given and its report returned: the original interface's loads, with
// the option put in its field first and the fields read into the report after.
template <typename Read>
std::uint8_t* WithOptions(ZIMAGE& image, const LoadOptions& options, LoadReport* report,
                          Read read) {
    // Set before the read and left set afterwards, so later ReadFLC or ReadANM calls on the same
    // object keep the option.
    image.tolerant = options.tolerant;
    std::uint8_t* result = read();
    // Taken after the read so the report holds the fields the read has just set.
    if (report) *report = image.Report();
    return result;
}

} // namespace

std::uint8_t* ZIMAGE::Load(const char* name, std::uint8_t* pixels, const LoadOptions& options,
                           LoadReport* report) {
    return WithOptions(*this, options, report, [&] { return Load(name, pixels); });
}

std::uint8_t* ZIMAGE::LoadFile(const char* path, std::uint8_t* pixels, const LoadOptions& options,
                               LoadReport* report) {
    return WithOptions(*this, options, report, [&] { return LoadFile(path, pixels); });
}

std::uint8_t* ZIMAGE::LoadFromMemory(const std::uint8_t* data, std::size_t size,
                                     std::int32_t pictureType, std::uint8_t* pixels,
                                     const LoadOptions& options, LoadReport* report) {
    return WithOptions(*this, options, report,
                       [&] { return LoadFromMemory(data, size, pictureType, pixels); });
}

std::uint8_t* ZIMAGE::LoadFromMemory(const std::uint8_t* data, std::size_t size,
                                     std::int32_t pictureType, std::uint8_t* pixels) {
    Reset();
    lastError = LoadError::None;
    lastWarning = LoadWarning::None;
    // Only the four readable types are accepted; any other code, 2 or IMG_NONE included, fails
    // before the bytes are attached.
    if (pictureType != IMG_PCX && pictureType != IMG_TGA && pictureType != IMG_FLC &&
        pictureType != IMG_ANM)
        return Fail(LoadError::UnknownType);
    type = pictureType;
    input_->AttachMemory(data, size);
    return ReadFirst(pixels);
}

std::uint8_t* ZIMAGE::ReadFirst(std::uint8_t* pixels) {
    // Set to 1 first; the animation readers can raise it, and frame is set here only for the still
    // formats.
    frames = 1;
    std::uint8_t* result = nullptr;
    switch (type) {
    case IMG_PCX:
        result = ReadPCX(pixels);
        frame = 1;
        break;
    case IMG_TGA:
        result = ReadTGA(pixels);
        frame = 1;
        break;
    case IMG_FLC:
        result = ReadFLC(pixels);
        break;
    case IMG_ANM:
        result = ReadANM(pixels);
        break;
    default:
        break;
    }
    // An animation with more frames keeps its input for the next call.
    if (frames > 1 && result) return result;
    // Every other outcome, a still picture, a one-frame animation or a failure, closes the file
    // and frees the buffer here.
    if (fp) std::fclose(fp);
    fp = nullptr;
    input_->Detach();
    buffer = {};
    return result;
}
