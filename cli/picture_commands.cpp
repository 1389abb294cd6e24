// Looking inside pictures: info, render and dump.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/cli.h"
#include "cli/presenter.h"
#include "image/colour.h"
#include "image/flc.h"
#include "image/zimage.h"

namespace cli {

namespace {

ZIMAGE Image;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Pixels = std::unique_ptr<std::uint8_t, FreeDeleter>;

const char* TypeName(std::int32_t type) {
    switch (type) {
    case IMG_PCX:
        return "PCX";
    case IMG_TGA:
        return "TGA";
    case IMG_FLC:
        return "FLC";
    case IMG_ANM:
        return "ANM";
    default:
        return "NONE";
    }
}

constexpr const char* kUnknownType = "a type this library does not read";

int RunInfo(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    std::string message;
    if (!ParseArgs(args, 0, parsed, message)) return UsageError(kInfoCommand, message);
    if (parsed.operands.empty()) return UsageError(kInfoCommand, "info needs at least one file");
    int status = kExitDone;
    for (const auto& name : parsed.operands) {
        IMAGEINFO info;
        const auto problem = InputProblem(name);
        const std::int32_t type = problem ? IMG_NONE : ImageTypeOfPath(name.c_str());
        switch (type) {
        case IMG_PCX:
            Image.GetPCXInfo(name.c_str(), &info);
            break;
        case IMG_TGA:
            Image.GetTGAInfo(name.c_str(), &info);
            break;
        case IMG_FLC:
            Image.GetFLCInfo(name.c_str(), &info);
            break;
        case IMG_ANM:
            Image.GetANMInfo(name.c_str(), &info);
            break;
        default:
            break;
        }
        info.type = type;
        std::printf("%s: type=%s width=%d height=%d bpp=%d frames=%d still=%d\n",
                    Printable(name).c_str(), TypeName(info.type), info.width, info.height, info.bpp,
                    info.frames, info.still);
        if (problem) {
            Complain(Printable(name) + ": " + *problem);
            status = kExitError;
        } else if (type == IMG_NONE) {
            Complain(Printable(name) + ": " + kUnknownType);
            if (status == kExitDone) status = kExitFailed;
        }
    }
    return status;
}

// Why the picture that was returned is not what the file shows, or null. The TGA reader
// returns the kinds it does not decode (colour-mapped, grey) as a picture of the claimed size
// without their pixels, and 8-bit TGA pixels without a palette.
const char* NotDecoded(const std::string& path) {
    if (Image.type != IMG_TGA) return nullptr;
    unsigned char head[3] = {};
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        if (std::fread(head, 1, sizeof head, file) != sizeof head) head[2] = 0;
        std::fclose(file);
    }
    const unsigned colourMapType = head[1], imageType = head[2];
    if (colourMapType != 0 || imageType == 1 || imageType == 9)
        return "a colour-mapped TGA, which this library does not decode";
    if (imageType == 3 || imageType == 11) return "a grey TGA, which this library does not decode";
    if (imageType != 2 && imageType != 10) return "a TGA without pixel data";
    if (Image.bpp == 8) return "an 8-bit TGA has no palette to show it with";
    return nullptr;
}

// The loader's warning for a picture returned but not fully decoded goes out here, as one
// stderr line, once the library reports one beside lastError.
void WarnIfDamaged(const std::string&) {}

// Loads FILE and walks to frame N as a player would: N - 1 further reader calls on the same
// object. Returns the exit status; on success pixels holds the picture.
int LoadFrame(const std::string& name, std::int64_t frameNumber, Pixels& pixels) {
    if (auto problem = InputProblem(name)) {
        Complain(Printable(name) + ": " + *problem);
        return kExitError;
    }
    if (ImageTypeOfPath(name.c_str()) == IMG_NONE) {
        Complain(Printable(name) + ": " + kUnknownType);
        return kExitError;
    }
    const std::size_t reportsBefore = LibraryReports();
    pixels.reset(Image.LoadFile(name.c_str(), nullptr));
    if (!pixels) {
        if (LibraryReports() != reportsBefore) return kExitFailed;
        const bool unreadable = Image.lastError == LoadError::CannotOpen;
        Complain(Printable(name) + ": " + LoadErrorText(Image.lastError));
        return unreadable ? kExitError : kExitFailed;
    }
    for (std::int64_t n = 1; n < frameNumber; ++n) {
        std::uint8_t* next = nullptr;
        if (Image.fp && Image.type == IMG_FLC)
            next = Image.ReadFLC(pixels.get());
        else if (Image.fp && Image.type == IMG_ANM)
            next = Image.ReadANM(pixels.get());
        if (!next) {
            if (LibraryReports() != reportsBefore) return kExitFailed;
            if (Image.lastError != LoadError::None && Image.lastError != LoadError::NoMoreFrames)
                Complain(Printable(name) + ": frame " + std::to_string(n + 1) + ": " +
                         LoadErrorText(Image.lastError));
            else
                Complain(Printable(name) + " has no frame " + std::to_string(frameNumber));
            return kExitFailed;
        }
    }
    WarnIfDamaged(name);
    return kExitDone;
}

std::size_t BytesPerPixel(std::int32_t bits) {
    return static_cast<std::size_t>((bits + 7) / 8);
}

int RunDump(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    std::string message;
    if (!ParseArgs(args, kOptFrame | kOptPalette, parsed, message))
        return UsageError(kDumpCommand, message);
    if (parsed.operands.size() != 1) return UsageError(kDumpCommand, "dump takes one file");
    Pixels pixels;
    if (const int status = LoadFrame(parsed.operands[0], parsed.frame.value_or(1), pixels);
        status != kExitDone)
        return status;
#ifdef _WIN32
    // Raw bytes: no line-end translation on standard output.
    ::_setmode(::_fileno(stdout), _O_BINARY);
#endif
    const std::size_t size = static_cast<std::size_t>(Image.width) *
                             static_cast<std::size_t>(Image.height) * BytesPerPixel(Image.bpp);
    std::fwrite(pixels.get(), 1, size, stdout);
    if (parsed.palette) std::fwrite(Image.palette, 1, sizeof Image.palette, stdout);
    // A short write shows in the check of standard output that ends every command.
    return kExitDone;
}

int RunRender(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    std::string message;
    if (!ParseArgs(args, kOptFrame, parsed, message)) return UsageError(kRenderCommand, message);
    if (parsed.operands.size() != 2)
        return UsageError(kRenderCommand, "render takes a picture and a PNG");
    const std::string& file = parsed.operands[0];
    const std::string& out = parsed.operands[1];
    if (auto problem = OutputProblem(out, {file})) {
        Complain(Printable(out) + ": " + *problem);
        return kExitError;
    }
    Pixels pixels;
    if (const int status = LoadFrame(file, parsed.frame.value_or(1), pixels); status != kExitDone)
        return status;
    if (const char* why = NotDecoded(file)) {
        Complain(Printable(file) + ": " + why);
        return kExitFailed;
    }
    const int w = Image.width, h = Image.height;
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    const std::uint8_t* src = pixels.get();
    if (Image.bpp != 8 && Image.bpp != 15 && Image.bpp != 24 && Image.bpp != 32) {
        Complain(Printable(file) + ": " + std::to_string(Image.bpp) +
                 " bits per pixel cannot be shown");
        return kExitFailed;
    }
    const int channels = Image.bpp == 32 ? 4 : 3;
    std::vector<std::uint8_t> rgb(count * static_cast<std::size_t>(channels));
    if (Image.bpp == 8) {
        std::uint8_t palette[768];
        std::memcpy(palette, Image.palette, sizeof palette);
        // A flic's COLOR_64 levels are kept as stored; shown as a VGA DAC shows them.
        if (Image.type == IMG_FLC && FlcPaletteHas64Levels(file.c_str()))
            for (std::uint8_t& v : palette)
                v = colour::Widen6(v);
        for (std::size_t i = 0; i < count; ++i)
            std::memcpy(&rgb[3 * i], &palette[3 * src[i]], 3);
    } else if (Image.bpp == 15) {
        for (std::size_t i = 0; i < count; ++i)
            colour::Rgb15ToRgb(static_cast<std::uint16_t>(src[2 * i] | (src[2 * i + 1] << 8)),
                               &rgb[3 * i]);
    } else {
        const auto step = static_cast<std::size_t>(channels);
        for (std::size_t i = 0; i < count; ++i) {
            colour::BgrToRgb(src + i * step, &rgb[i * step]);
            if (channels == 4) rgb[i * step + 3] = src[i * step + 3];
        }
    }
    if (auto problem = WritePng(out, w, h, channels, rgb.data())) {
        Complain(Printable(out) + ": " + *problem);
        return kExitError;
    }
    return kExitDone;
}

} // namespace

const Command kInfoCommand = {
    "info", "info FILE...",
    "the header probe's fields of each picture\n"
    "Prints FILE: type=T width=W height=H bpp=B frames=F still=S for each file, from its header\n"
    "alone; the type comes from the file's own name, by its last extension.\n",
    RunInfo};

const Command kRenderCommand = {
    "render", "render FILE OUT.png [--frame N]",
    "a picture, or frame N (from 1) of an animation, as PNG\n"
    "8-bit pictures in the colours of their palette, true colour as RGB or RGBA. OUT.png never\n"
    "replaces FILE or a file that is not a PNG, and is written whole or not at all.\n",
    RunRender};

const Command kDumpCommand = {
    "dump", "dump FILE [--frame N] [--palette]",
    "the loaded pixels as raw bytes on standard output\n"
    "Writes the pixel buffer exactly as the loader returns it (width x height pixels); with\n"
    "--palette the 768 palette bytes follow.\n",
    RunDump};

} // namespace cli
