// pomaro-cli: the face maker's two commands without a window, and a look inside pictures
// and face packs.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "app/resetface.h"
#include "cli/png.h"
#include "core/libdata.h"
#include "facepack/facepack.h"
#include "image/flc.h"
#include "image/zimage.h"
#include "platform/exception.h"

int RunPortraitCommand(const std::vector<std::string>& args);

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitError = 2;
constexpr int kExitUsage = 64;

const char* const kUsage =
    "usage: pomaro-cli COMMAND [ARGS]\n"
    "  make  [DIR]                          make the face pack PFace.zvg from pic_h01.pcx and "
    "pic_h02.pcx\n"
    "  reset [DIR]                          delete the face pack\n"
    "  info FILE...                         the header probe's fields of each picture\n"
    "  render FILE OUT.png [--frame N]      a picture, or frame N (from 1) of an animation, as "
    "PNG\n"
    "  dump FILE [--frame N] [--palette]    the loaded pixels as raw bytes on standard output\n"
    "  preview [PACK] OUT.png               every frame of a face pack (default PFace.zvg) as PNG\n"
    "  context                              what the library context learned at start\n"
    "Every command takes --help.\n";

ZIMAGE Image;

// Face-maker boxes wait until the command has ended: a completion goes to standard output,
// anything else to standard error. Library reports go to standard error at once.
std::vector<platform::MessageBoxRequest> PendingBoxes;
// Library reports shown so far; a failure the library has already reported gets no second
// line.
std::size_t LibraryReports = 0;

std::string BoxLine(const platform::MessageBoxRequest& box) {
    std::string body = box.body;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
        body.pop_back();
    return box.caption + ": " + body;
}

int Present(const platform::MessageBoxRequest& box) {
    if (box.style & platform::MB_SYSTEMMODAL) {
        std::fprintf(stderr, "%s\n", BoxLine(box).c_str());
        ++LibraryReports;
    } else {
        PendingBoxes.push_back(box);
    }
    return platform::IDOK;
}

void FlushBoxes(bool completed) {
    for (const auto& box : PendingBoxes)
        std::fprintf(completed ? stdout : stderr, "%s\n", BoxLine(box).c_str());
    PendingBoxes.clear();
}

int Usage(const char* message = nullptr) {
    if (message) std::fprintf(stderr, "pomaro-cli: %s\n", message);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

bool WantsHelp(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

int Help(const char* text) {
    std::fputs(text, stdout);
    return kExitDone;
}

bool EnterDirectory(const std::vector<std::string>& args) {
    if (args.empty()) return true;
    std::error_code ec;
    std::filesystem::current_path(args[0], ec);
    if (!ec) return true;
    std::fprintf(stderr, "pomaro-cli: cannot enter %s: %s\n", args[0].c_str(), ec.message().c_str());
    return false;
}

int CmdMake(const std::vector<std::string>& args) {
    if (WantsHelp(args))
        return Help("usage: pomaro-cli make [DIR]\nMakes PFace.zvg from pic_h01.pcx (70x70) and "
                    "pic_h02.pcx "
                    "(35x35) in DIR (default: the current directory).\n");
    if (args.size() > 1) return Usage("make takes at most one folder");
    if (!EnterDirectory(args)) return kExitError;
    const bool completed = MakeFace(nullptr, Image);
    FlushBoxes(completed);
    return completed ? kExitDone : kExitFailed;
}

int CmdReset(const std::vector<std::string>& args) {
    if (WantsHelp(args))
        return Help("usage: pomaro-cli reset [DIR]\nDeletes PFace.zvg in DIR (default: the current "
                    "directory).\n");
    if (args.size() > 1) return Usage("reset takes at most one folder");
    if (!EnterDirectory(args)) return kExitError;
    ResetFace(nullptr);
    FlushBoxes(true);
    return kExitDone;
}

// The library takes a picture's type from the text after the first dot of the name it is
// given, so a path such as ./faces/a.pcx or /tmp/x.y/a.pcx would read as no picture. Files
// are therefore handed to it by their own name, from inside their folder.
template <typename Action> auto InFolderOf(const std::string& path, Action action) {
    const std::filesystem::path file(path);
    const std::filesystem::path folder = file.parent_path();
    if (folder.empty()) return action(path);
    std::error_code ec;
    const std::filesystem::path previous = std::filesystem::current_path(ec);
    std::filesystem::current_path(folder, ec);
    if (ec) return action(path); // the load then reports the file as unreadable
    auto result = action(file.filename().string());
    std::filesystem::current_path(previous, ec);
    return result;
}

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

int CmdInfo(const std::vector<std::string>& args) {
    if (WantsHelp(args))
        return Help("usage: pomaro-cli info FILE...\nPrints FILE: type=T width=W height=H bpp=B "
                    "frames=F still=S "
                    "for each file, from its header alone.\n");
    if (args.empty()) return Usage("info needs at least one file");
    int status = kExitDone;
    for (const auto& name : args) {
        IMAGEINFO info;
        InFolderOf(name, [&](const std::string& n) {
            Image.GetImageInfo(n.c_str(), &info);
            return 0;
        });
        std::printf("%s: type=%s width=%d height=%d bpp=%d frames=%d still=%d\n", name.c_str(),
                    TypeName(info.type), info.width, info.height, info.bpp, info.frames,
                    info.still);
        if (std::FILE* f = std::fopen(name.c_str(), "rb"))
            std::fclose(f);
        else
            status = kExitError;
    }
    return status;
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Loads FILE and walks to frame N as a player would: N - 1 further reader calls on the same
// object. Returns the exit status; on success pixels holds the picture.
int LoadFrame(const std::string& name, long frameNumber,
              std::unique_ptr<std::uint8_t, FreeDeleter>& pixels) {
    const std::size_t reportsBefore = LibraryReports;
    pixels.reset(
        InFolderOf(name, [&](const std::string& n) { return Image.Load(n.c_str(), nullptr); }));
    if (!pixels) {
        const bool unreadable = Image.lastError == LoadError::CannotOpen;
        if (LibraryReports != reportsBefore) return kExitFailed;
        if (Image.lastError != LoadError::None || unreadable)
            std::fprintf(stderr, "pomaro-cli: %s: %s\n", name.c_str(),
                         LoadErrorText(Image.lastError));
        return unreadable ? kExitError : kExitFailed;
    }
    for (long n = 1; n < frameNumber; ++n) {
        std::uint8_t* next = nullptr;
        if (Image.fp && Image.type == IMG_FLC)
            next = Image.ReadFLC(pixels.get());
        else if (Image.fp && Image.type == IMG_ANM)
            next = Image.ReadANM(pixels.get());
        if (!next) {
            if (LibraryReports != reportsBefore) return kExitFailed;
            if (Image.lastError != LoadError::None && Image.lastError != LoadError::NoMoreFrames)
                std::fprintf(stderr, "pomaro-cli: %s: frame %ld: %s\n", name.c_str(), n + 1,
                             LoadErrorText(Image.lastError));
            else
                std::fprintf(stderr, "pomaro-cli: %s has no frame %ld\n", name.c_str(),
                             frameNumber);
            return kExitFailed;
        }
    }
    return kExitDone;
}

struct PictureArgs {
    std::string file;
    std::string out;
    long frame = 1;
    bool palette = false;
};

// Parses FILE [OUT] [--frame N] [--palette]; false on a usage error.
bool ParsePictureArgs(const std::vector<std::string>& args, bool wantOut, bool allowPalette,
                      PictureArgs& parsed) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--frame") {
            if (i + 1 >= args.size()) return false;
            char* end = nullptr;
            parsed.frame = std::strtol(args[++i].c_str(), &end, 10);
            if (!end || *end || parsed.frame < 1) return false;
        } else if (args[i] == "--palette" && allowPalette) {
            parsed.palette = true;
        } else if (!args[i].empty() && args[i][0] == '-' && args[i] != "-") {
            return false;
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != (wantOut ? 2u : 1u)) return false;
    parsed.file = positional[0];
    if (wantOut) parsed.out = positional[1];
    return true;
}

std::size_t BytesPerPixel(std::int32_t bits) {
    return static_cast<std::size_t>((bits + 7) / 8);
}

int CmdDump(const std::vector<std::string>& args) {
    if (WantsHelp(args))
        return Help(
            "usage: pomaro-cli dump FILE [--frame N] [--palette]\nWrites the pixel buffer exactly "
            "as the "
            "loader returns it (width x height pixels) to standard output; with --palette the 768 "
            "palette bytes follow.\n");
    PictureArgs a;
    if (!ParsePictureArgs(args, false, true, a)) return Usage("dump FILE [--frame N] [--palette]");
    std::unique_ptr<std::uint8_t, FreeDeleter> pixels;
    if (const int status = LoadFrame(a.file, a.frame, pixels); status != kExitDone) return status;
#ifdef _WIN32
    // Raw bytes: no line-end translation on standard output.
    ::_setmode(::_fileno(stdout), _O_BINARY);
#endif
    const std::size_t size = static_cast<std::size_t>(Image.width) * static_cast<std::size_t>(Image.height) *
                             BytesPerPixel(Image.bpp);
    bool ok = std::fwrite(pixels.get(), 1, size, stdout) == size;
    if (a.palette)
        ok = ok &&
             std::fwrite(Image.palette, 1, sizeof Image.palette, stdout) == sizeof Image.palette;
    if (std::fflush(stdout) != 0 || !ok) {
        std::fprintf(stderr, "pomaro-cli: cannot write standard output\n");
        return kExitError;
    }
    return kExitDone;
}

// 0..63 levels to 0..255, for palettes that an animation stores with 64 levels.
std::uint8_t Widen6(std::uint8_t v) {
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}
std::uint8_t Widen5(unsigned v) {
    return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}

int CmdRender(const std::vector<std::string>& args) {
    if (WantsHelp(args))
        return Help("usage: pomaro-cli render FILE OUT.png [--frame N]\nWrites the picture, or "
                    "frame N (from 1) "
                    "of an animation, as PNG: 8-bit pictures indexed with their palette, true "
                    "colour as RGB or "
                    "RGBA.\n");
    PictureArgs a;
    if (!ParsePictureArgs(args, true, false, a)) return Usage("render FILE OUT.png [--frame N]");
    std::unique_ptr<std::uint8_t, FreeDeleter> pixels;
    if (const int status = LoadFrame(a.file, a.frame, pixels); status != kExitDone) return status;
    const int w = Image.width, h = Image.height;
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    const std::uint8_t* src = pixels.get();
    bool written = false;
    if (Image.bpp == 8) {
        std::uint8_t palette[768];
        std::memcpy(palette, Image.palette, sizeof palette);
        // A flic's COLOR_64 levels are kept as stored; shown as a VGA DAC shows them, as
        // FFmpeg does.
        if (Image.type == IMG_FLC && FlcPaletteHas64Levels(a.file.c_str()))
            for (std::uint8_t& v : palette)
                v = Widen6(v & 63);
        written = WritePngIndexed(a.out, w, h, src, palette);
    } else if (Image.bpp == 15 || Image.bpp == 24 || Image.bpp == 32) {
        const int channels = Image.bpp == 32 ? 4 : 3;
        std::vector<std::uint8_t> rgb(count * static_cast<std::size_t>(channels));
        for (std::size_t i = 0; i < count; ++i) {
            std::uint8_t* out = &rgb[i * static_cast<std::size_t>(channels)];
            if (Image.bpp == 15) {
                const unsigned word = src[2 * i] | (src[2 * i + 1] << 8);
                out[0] = Widen5((word >> 10) & 31);
                out[1] = Widen5((word >> 5) & 31);
                out[2] = Widen5(word & 31);
            } else {
                const std::uint8_t* in = src + i * static_cast<std::size_t>(channels);
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                if (channels == 4) out[3] = in[3];
            }
        }
        written = WritePngTrueColor(a.out, w, h, channels, rgb.data());
    } else {
        std::fprintf(stderr, "pomaro-cli: %s: %d bits per pixel cannot be shown\n", a.file.c_str(),
                     Image.bpp);
        return kExitFailed;
    }
    if (!written) {
        std::fprintf(stderr, "pomaro-cli: cannot write %s\n", a.out.c_str());
        return kExitError;
    }
    return kExitDone;
}

bool ReadWholeFile(const std::string& name, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int CmdPreview(const std::vector<std::string>& args) {
    if (WantsHelp(args))
        return Help(
            "usage: pomaro-cli preview [PACK] OUT.png\nDraws every frame of a face pack (default "
            "PFace.zvg) with its palette, side by side, into a PNG.\n");
    if (args.empty() || args.size() > 2) return Usage("preview [PACK] OUT.png");
    const std::string packName = args.size() == 2 ? args[0] : kFacePackName;
    const std::string out = args.back();
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(packName, bytes)) {
        std::fprintf(stderr, "pomaro-cli: cannot read %s\n", packName.c_str());
        return kExitError;
    }
    const auto pack = ReadFacePack(bytes.data(), bytes.size());
    if (!pack) {
        std::fprintf(stderr, "pomaro-cli: %s is not a face pack or is damaged\n", packName.c_str());
        return kExitFailed;
    }
    constexpr int kPitch = 640;
    constexpr int kGap = 8;
    struct Drawn {
        int width, height;
        std::vector<std::uint8_t> rgba;
    };
    std::vector<Drawn> drawn;
    for (const FacePackRecord& record : pack->records) {
        for (const FacePackFrame& frame : record.frames) {
            const int w = frame.head.lastX + 1, h = frame.head.lastY + 1;
            if (w < 1 || h < 1 || w > kPitch) {
                std::fprintf(stderr, "pomaro-cli: %s: a frame does not fit a %d-pixel surface\n",
                             packName.c_str(), kPitch);
                return kExitFailed;
            }
            // Indices on one surface; a second surface marks which positions the runs drew.
            const std::size_t surfaceSize =
                static_cast<std::size_t>(kPitch) * static_cast<std::size_t>(h);
            std::vector<std::uint8_t> surface(surfaceSize), mask(surfaceSize);
            std::vector<std::uint8_t> marks(frame.stream);
            for (std::size_t at = 0, run = 0; run < frame.head.runCount && at + 4 <= marks.size();
                 ++run) {
                const std::size_t length = marks[at + 2] | (marks[at + 3] << 8);
                for (std::size_t i = 0; i < length && at + 4 + i < marks.size(); ++i)
                    marks[at + 4 + i] = 1;
                at += 4 + length;
            }
            if (!DecodeSprite(frame.head, frame.stream.data(), frame.stream.size(), surface.data(),
                              surfaceSize, kPitch) ||
                !DecodeSprite(frame.head, marks.data(), marks.size(), mask.data(), surfaceSize,
                              kPitch)) {
                std::fprintf(stderr, "pomaro-cli: %s: a frame's runs are damaged\n",
                             packName.c_str());
                return kExitFailed;
            }
            Drawn d{w, h,
                    std::vector<std::uint8_t>(static_cast<std::size_t>(w) *
                                              static_cast<std::size_t>(h) * 4)};
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::size_t s =
                        static_cast<std::size_t>(y) * kPitch + static_cast<std::size_t>(x);
                    const std::uint16_t c = record.palette[surface[s]];
                    std::uint8_t* o =
                        &d.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                 static_cast<std::size_t>(x)) *
                                4];
                    o[0] = Widen5(c >> 11);
                    o[1] =
                        static_cast<std::uint8_t>((((c >> 5) & 63) << 2) | (((c >> 5) & 63) >> 4));
                    o[2] = Widen5(c & 31);
                    o[3] = mask[s] ? 255 : 0;
                }
            drawn.push_back(std::move(d));
        }
    }
    if (drawn.empty()) {
        std::fprintf(stderr, "pomaro-cli: %s holds no frame\n", packName.c_str());
        return kExitFailed;
    }
    int width = kGap, height = 0;
    for (const Drawn& d : drawn) {
        width += d.width + kGap;
        height = std::max(height, d.height + 2 * kGap);
    }
    std::vector<std::uint8_t> canvas(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    int x0 = kGap;
    for (const Drawn& d : drawn) {
        for (int y = 0; y < d.height; ++y)
            std::memcpy(
                &canvas[((static_cast<std::size_t>(y) + kGap) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x0)) *
                        4],
                &d.rgba[static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width) * 4],
                static_cast<std::size_t>(d.width) * 4);
        x0 += d.width + kGap;
    }
    if (!WritePngTrueColor(out, width, height, 4, canvas.data())) {
        std::fprintf(stderr, "pomaro-cli: cannot write %s\n", out.c_str());
        return kExitError;
    }
    return kExitDone;
}

int CmdContext(const std::vector<std::string>& args) {
    if (WantsHelp(args))
        return Help("usage: pomaro-cli context\nPrints what the library context learned at start: "
                    "the screen, the "
                    "computer and user names, the memory figures and the 32 standard colours.\n");
    if (!args.empty()) return Usage("context takes no arguments");
    const LIBDATA& c = LibContext;
    std::printf("screenWidth=%d\nscreenHeight=%d\nscreenBpp=%d\n", c.screenWidth, c.screenHeight,
                c.screenBpp);
    std::printf("computerName=%s\nuserName=%s\n", c.computerName, c.userName);
    const platform::MemoryStatus& m = c.memInfo;
    std::printf(
        "memInfo.length=%u\nmemInfo.memoryLoad=%u\nmemInfo.totalPhys=%u\nmemInfo.availPhys=%u\n"
        "memInfo.totalPageFile=%u\nmemInfo.availPageFile=%u\nmemInfo.totalVirtual=%u\n"
        "memInfo.availVirtual=%u\n",
        m.length, m.memoryLoad, m.totalPhys, m.availPhys, m.totalPageFile, m.availPageFile,
        m.totalVirtual, m.availVirtual);
    for (const StdColorEntry& e : StdColors)
        std::printf("%s=0x%X\n", e.name, *e.value);
    return kExitDone;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    platform::SetMessageBoxPresenter(Present);
    try {
        if (command == "--help" || command == "-h" || command == "help") {
            std::fputs(kUsage, stdout);
            return kExitDone;
        }
        if (command == "make") return CmdMake(args);
        if (command == "reset") return CmdReset(args);
        if (command == "info") return CmdInfo(args);
        if (command == "render") return CmdRender(args);
        if (command == "dump") return CmdDump(args);
        if (command == "preview") return CmdPreview(args);
        if (command == "context") return CmdContext(args);
        if (command == "portrait") return RunPortraitCommand(args);
        return Usage(("unknown command: " + command).c_str());
    } catch (const platform::Exception& e) {
        FlushBoxes(false);
        std::fprintf(stderr, "Pomaro: %s\n", e.what());
        return kExitError;
    }
}
