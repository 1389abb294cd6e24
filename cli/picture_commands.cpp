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
#include "core/colour.h"
#include "core/mallocbuffer.h"
#include "image/animation.h"
#include "image/fileio.h"
#include "image/flc.h"
#include "image/gif_writer.h"
#include "image/limits.h"
#include "image/pixels.h"
#include "image/probe.h"
#include "image/tga.h"
#include "image/zimage.h"
#include "platform/files.h"
#include "portrait/pipeline.h"

namespace cli {

namespace {

ZIMAGE Image;

using Pixels = MallocBytes;

constexpr const char* kUnknownType = "a type this library does not read";

// The line info prints for a photo the portrait maker reads, or nothing for any other file.
std::optional<std::string> PhotoInfo(const std::string& name) {
    std::vector<std::uint8_t> bytes;
    if (platform::ReadRegularFile(name, kPortraitMaxFileBytes, bytes) !=
        platform::ReadFailure::None)
        return std::nullopt;
    std::optional<std::string> line = DescribePhoto(bytes.data(), bytes.size());
    if (!line) return line;
    // The faces the portrait maker finds, each box in the upright picture's pixels with the
    // detector's score; a photo that cannot be decoded has none to tell.
    std::string error;
    if (!faces::Available()) return line; // a build without the face finder tells none
    const auto found = FindPictureFaces(bytes.data(), bytes.size(), name, 0, error);
    if (!found) return line;
    *line += " faces=" + std::to_string(found->size());
    int n = 0;
    for (const faces::Face& f : *found) {
        char score[32];
        std::snprintf(score, sizeof score, "%.2f", f.score);
        *line += " face" + std::to_string(++n) + "=" + std::to_string(f.left) + "," +
                 std::to_string(f.top) + "," + std::to_string(f.width) + "," +
                 std::to_string(f.height) + "@" + score;
    }
    return line;
}

int RunInfo(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    std::string message;
    if (!ParseArgs(args, 0, parsed, message)) return UsageError(kInfoCommand, message);
    if (parsed.operands.empty()) return UsageError(kInfoCommand, "info needs at least one file");
    int status = kExitDone;
    for (const auto& name : parsed.operands) {
        IMAGEINFO info;
        bool notRegular = false;
        const auto problem = InputProblem(name, &notRegular);
        if (notRegular) {
            // A directory, FIFO or device has no header to describe: the error line alone.
            Complain(Printable(name) + ": " + *problem);
            status = kExitError;
            continue;
        }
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
        if (!problem && type == IMG_NONE) {
            if (const auto photo = PhotoInfo(name)) {
                std::printf("%s: %s\n", Printable(name).c_str(), photo->c_str());
                continue;
            }
        }
        // Whether the exact reader (Load as the game calls it) takes the file, or only the
        // tolerant one.
        const char* exact =
            type == IMG_NONE ? "refuses" : ExactReadingText(Image.GetExactReading(name.c_str()));
        // TGA and FLIC headers hold their sides as unsigned words, and their readers take them
        // so; the probe's record keeps the same bits in signed fields.
        const bool unsignedSides = type == IMG_TGA || type == IMG_FLC;
        const int width = unsignedSides ? static_cast<std::uint16_t>(info.width) : info.width;
        const int height = unsignedSides ? static_cast<std::uint16_t>(info.height) : info.height;
        std::printf("%s: type=%s width=%d height=%d bpp=%d frames=%d still=%d exact=%s\n",
                    Printable(name).c_str(), imageio::ImageTypeName(info.type), width, height,
                    info.bpp, info.frames, info.still, exact);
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

// Why render will not show a TGA, from its header alone, or null: the kinds no reader here
// decodes (the exact reader returns them black, of the claimed size) are refused before they
// are loaded, so a header claiming a large picture costs nothing.
const char* NotDecoded(const std::string& path) {
    if (ImageTypeOfPath(path.c_str()) != IMG_TGA) return nullptr;
    const char* reason = nullptr;
    if (Image.GetExactReading(path.c_str(), &reason) != ExactReading::Black || reason)
        return nullptr;
    std::uint8_t head[imageio::kTgaHeaderSize] = {};
    const std::int64_t got = imageio::ReadFileHead(path.c_str(), head, sizeof head);
    const imageio::TgaHeader header =
        imageio::ReadTgaHeader(head, got > 0 ? static_cast<std::size_t>(got) : 0);
    // By the image type first: a grey or true-colour picture may carry a colour map (even an
    // empty one) that its pixels do not use.
    const unsigned imageType = header.imageType;
    if (imageType == 1 || imageType == 9)
        return "a colour-mapped TGA, which this library does not decode";
    if (imageType == 3 || imageType == 11) return "a grey TGA, which this library does not decode";
    if (imageType != 2 && imageType != 10) return "a TGA without pixel data";
    if (header.colorMapType != 0)
        return "a true-colour TGA whose colour map this library cannot pass over";
    return "a run-length TGA of a depth this library does not decode";
}

// What the last load said of the picture, as every command says it.
void SayWhatTheLoadSaid(const std::string& name) {
    const LoadReport report = Image.Report();
    SayHowItWasRead(name, report.toleratedReason ? report.toleratedReason : "",
                    report.warning != LoadWarning::None ? LoadWarningText(report.warning) : "");
}

// Loads FILE and walks to frame N as a player would: N - 1 further reader calls on the same
// object. Returns the exit status; on success pixels holds the picture.
int LoadFrame(const std::string& name, std::int64_t frameNumber, bool tolerant, Pixels& pixels) {
    if (auto problem = InputProblem(name)) {
        Complain(Printable(name) + ": " + *problem);
        return kExitError;
    }
    if (ImageTypeOfPath(name.c_str()) == IMG_NONE) {
        Complain(Printable(name) + ": " + kUnknownType);
        return kExitError;
    }
    const std::size_t reportsBefore = LibraryReports();
    LoadReport report;
    pixels.reset(Image.LoadFile(name.c_str(), nullptr, LoadOptions{tolerant}, &report));
    if (!pixels) {
        if (LibraryReports() != reportsBefore) return kExitFailed;
        const bool unreadable = LoadErrorBeforeReading(report.error);
        Complain(Printable(name) + ": " + LoadErrorText(report.error));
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
            const LoadError error = Image.Report().error;
            if (error != LoadError::None && error != LoadError::NoMoreFrames)
                Complain(Printable(name) + ": frame " + std::to_string(n + 1) + ": " +
                         LoadErrorText(error));
            else
                Complain(Printable(name) + " has no frame " + std::to_string(frameNumber));
            return kExitFailed;
        }
    }
    SayWhatTheLoadSaid(name);
    return kExitDone;
}

std::size_t BytesPerPixel(std::int32_t bits) {
    return static_cast<std::size_t>((bits + 7) / 8);
}

int RunDump(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    std::string message;
    if (!ParseArgs(args, kOptFrame | kOptPalette | kOptTolerant, parsed, message))
        return UsageError(kDumpCommand, message);
    if (parsed.operands.size() != 1) return UsageError(kDumpCommand, "dump takes one file");
    Pixels pixels;
    if (const int status =
            LoadFrame(parsed.operands[0], parsed.frame.value_or(1), parsed.tolerant, pixels);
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

// Every frame of an animation as a looping GIF, through the library's one way to a GIF.
int RenderAnimation(const std::string& file, const std::string& out, int scale) {
    imageio::AnimationSource source;
    source.path = file;
    source.type = ImageTypeOfPath(file.c_str());
    imageio::GifReport report;
    const bool written = imageio::WriteAnimationGif(source, out, scale, report);
    if (!report.tolerated.empty()) Complain(Printable(file) + ": " + report.tolerated);
    if (!report.warning.empty()) Complain(Printable(file) + ": warning: " + report.warning);
    if (written) return kExitDone;
    if (report.failure == imageio::GifFailure::CannotWrite) {
        Complain(Printable(out) + ": " + report.error);
        return kExitError;
    }
    Complain(Printable(file) + ": " + report.error);
    return kExitFailed;
}

int RunRender(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    std::string message;
    if (!ParseArgs(args, kOptFrame | kOptScale, parsed, message))
        return UsageError(kRenderCommand, message);
    if (parsed.operands.size() != 2)
        return UsageError(kRenderCommand, "render takes a picture and a PNG or GIF to write");
    const std::string& file = parsed.operands[0];
    const std::string& out = parsed.operands[1];
    const bool gif = IsGifName(out);
    if (gif && parsed.frame)
        return UsageError(kRenderCommand, "a GIF holds every frame: --frame is for PNG output");
    if (auto problem = OutputProblem(out, {file})) {
        Complain(Printable(out) + ": " + *problem);
        return kExitError;
    }
    if (auto problem = InputProblem(file)) {
        Complain(Printable(file) + ": " + *problem);
        return kExitError;
    }
    if (gif) return RenderAnimation(file, out, parsed.scale);
    if (const char* why = NotDecoded(file)) {
        Complain(Printable(file) + ": " + why);
        return kExitFailed;
    }
    // render is for looking: it reads what other decoders read.
    Pixels pixels;
    if (const int status = LoadFrame(file, parsed.frame.value_or(1), true, pixels);
        status != kExitDone)
        return status;
    if (Image.type == IMG_TGA && Image.bpp == 8 && !Image.Report().toleratedReason) {
        Complain(Printable(file) + ": an 8-bit TGA has no palette to show it with");
        return kExitFailed;
    }
    const int w = Image.width, h = Image.height;
    // A TGA header may give a side of 0: a picture of no pixels, which no PNG holds.
    if (w <= 0 || h <= 0) {
        Complain(Printable(file) + ": a picture of " + std::to_string(w) + " x " +
                 std::to_string(h) + " pixels has nothing to show");
        return kExitFailed;
    }
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    const std::uint8_t* src = pixels.get();
    if (Image.bpp != 8 && Image.bpp != 15 && Image.bpp != 24 && Image.bpp != 32) {
        Complain(Printable(file) + ": " + std::to_string(Image.bpp) +
                 " bits per pixel cannot be shown");
        return kExitFailed;
    }
    const std::uint64_t side = static_cast<std::uint64_t>(parsed.scale);
    if (static_cast<std::uint64_t>(w) * side * static_cast<std::uint64_t>(h) * side >
        imagelimits::kMaxPixels) {
        Complain(Printable(file) + ": scaled by " + std::to_string(parsed.scale) +
                 " the picture is above the limit of " + std::to_string(imagelimits::kMaxPixels) +
                 " pixels");
        return kExitFailed;
    }
    const int channels = Image.bpp == 32 ? 4 : 3;
    std::vector<std::uint8_t> rgb(count * static_cast<std::size_t>(channels));
    std::uint8_t palette[768];
    std::memcpy(palette, Image.palette, sizeof palette);
    // A flic's COLOR_64 levels are kept as stored; shown as a VGA DAC shows them.
    if (Image.type == IMG_FLC && Image.bpp == 8 && FlcPaletteHas64Levels(file.c_str()))
        colour::WidenPalette6(palette, sizeof palette);
    imageio::PixelsToRgb(src, count, Image.bpp, palette, channels, imageio::AlphaRule::AsStored,
                         rgb.data());
    if (parsed.scale > 1) rgb = ScaleUp(rgb.data(), w, h, channels, parsed.scale);
    if (auto problem = WritePng(out, w * parsed.scale, h * parsed.scale, channels, rgb.data())) {
        Complain(Printable(out) + ": " + *problem);
        return kExitError;
    }
    return kExitDone;
}

} // namespace

const Command kInfoCommand = {
    "info", "info FILE...",
    "the header probe's fields of each picture\n"
    "Prints FILE: type=T width=W height=H bpp=B frames=F still=S exact=E for each file, from its\n"
    "header alone; the type comes from the file's own name, by its last extension. E says how\n"
    "the exact reader (the one the game uses) treats the file: takes, refuses, black (returned\n"
    "without its pixels) or mirrored (a right-to-left TGA kept in stored order); render reads\n"
    "the others too. A photo the portrait maker reads (PNG, JPEG, GIF, BMP, WebP, HEIC) gets\n"
    "FILE: type=T width=W height=H orientation=O instead: its size upright, O its EXIF\n"
    "orientation tag (1 when there is none); where the build finds faces, then faces=N and\n"
    "each face, the largest first, as faceK=LEFT,TOP,WIDTH,HEIGHT@SCORE in the upright\n"
    "picture's pixels with the detector's score.\n",
    RunInfo};

const Command kRenderCommand = {
    "render", "render FILE OUT.png [--frame N] [--scale N] | render ANIMATION OUT.gif [--scale N]",
    "a picture, or frame N (from 1) of an animation, as PNG; an animation whole as GIF\n"
    "8-bit pictures in the colours of their palette, true colour as RGB or RGBA. Reads what\n"
    "other decoders read (unfinished flics, 1- to 24-bit PCX, colour-mapped and grey TGA), with\n"
    "a line on standard error saying why the exact reader would not. An OUT ending in .gif gets\n"
    "every frame of an FLI, FLC or ANM with its palette and delay, looping. --scale N draws\n"
    "each pixel as an N x N block (1 to 16). OUT never replaces FILE or a file that is not a\n"
    "picture of its kind, and is written whole or not at all.\n",
    RunRender};

const Command kDumpCommand = {
    "dump", "dump FILE [--frame N] [--palette] [--tolerant]",
    "the loaded pixels as raw bytes on standard output\n"
    "Writes the pixel buffer exactly as the loader returns it (width x height pixels); with\n"
    "--palette the 768 palette bytes follow. --tolerant reads as render does.\n",
    RunDump};

} // namespace cli
