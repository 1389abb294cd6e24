// pomaro-cli portrait: both portraits from any picture, then the make-face job as `make` runs it.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "facepack/facepack.h"
#include "facepack/portrait.h"
#include "image/zimage.h"
#include "platform/exception.h"
#include "platform/messagebox.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitError = 2;
constexpr int kExitUsage = 64;

const char* const kPortraitHelp =
    "usage: pomaro-cli portrait PICTURE [DIR] [--crop X,Y,SIZE] [--no-dither] [--background "
    "#RRGGBB]\n"
    "Makes pic_h01.pcx (70x70) and pic_h02.pcx (35x35) in DIR (default: the current directory)\n"
    "from PICTURE (PNG, JPEG, GIF, BMP, TGA or PCX), then makes PFace.zvg from them as `make` "
    "does.\n"
    "  --crop X,Y,SIZE       the square to use, in the upright picture's pixels (default: the\n"
    "                        largest centred square; the top square of a picture taller than "
    "wide)\n"
    "  --no-dither           no error-diffusion dithering\n"
    "  --background #RRGGBB  colour under transparent pixels (default #FFFFFF)\n"
    "An earlier portrait that differs from the new one is kept as pic_h01_oldN.pcx or\n"
    "pic_h02_oldN.pcx, N the lowest number not yet taken.\n";

// Control characters in names are shown escaped, so a name cannot rewrite the terminal.
std::string Escaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "pomaro-cli: %s\n", Escaped(message).c_str());
    std::fputs(kPortraitHelp, stderr);
    return kExitUsage;
}

bool ParseCrop(const std::string& text, std::array<int, 3>& crop) {
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t used = 0;
        if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
        try {
            const long value = std::stol(text.substr(at), &used);
            if (value < 0 || value > 1'000'000) return false;
            crop[i] = static_cast<int>(value);
        } catch (const std::exception&) {
            return false;
        }
        at += used;
        if (i < 2) {
            if (at >= text.size() || text[at] != ',') return false;
            ++at;
        }
    }
    return at == text.size() && crop[2] > 0;
}

bool ParseColour(const std::string& text, std::uint32_t& colour) {
    if (text.size() != 7 || text[0] != '#') return false;
    colour = 0;
    for (std::size_t i = 1; i < 7; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        colour = colour << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
}

struct BoxLines {
    std::vector<std::string> pending;
    static std::string Line(const platform::MessageBoxRequest& box) {
        std::string body = box.body;
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
            body.pop_back();
        return box.caption + ": " + body;
    }
    void Flush(bool completed) {
        for (const auto& line : pending)
            std::fprintf(completed ? stdout : stderr, "%s\n", line.c_str());
        pending.clear();
    }
};

} // namespace

int RunPortraitCommand(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    PortraitOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            positional.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(kPortraitHelp, stdout);
            return kExitDone;
        } else if (a == "--no-dither") {
            options.dither = false;
        } else if (a == "--crop" || a == "--background") {
            if (i + 1 >= args.size()) return UsageError(a + " needs a value");
            const std::string& value = args[++i];
            if (a == "--crop") {
                std::array<int, 3> crop{};
                if (!ParseCrop(value, crop))
                    return UsageError("--crop takes X,Y,SIZE, not " + value);
                options.crop = crop;
            } else if (!ParseColour(value, options.background)) {
                return UsageError("--background takes #RRGGBB, not " + value);
            }
        } else {
            return UsageError("unknown option for portrait: " + a);
        }
    }
    if (positional.empty()) return UsageError("portrait needs a picture");
    if (positional.size() > 2) return UsageError("portrait takes a picture and at most one folder");

    // The picture is named from where the command was given, the portraits are written in DIR.
    const std::string& given = positional[0];
    std::string picturePath = given;
    std::error_code ec;
    if (positional.size() == 2) {
        const std::filesystem::path absolute = std::filesystem::absolute(given, ec);
        if (!ec) picturePath = absolute.string();
        std::filesystem::current_path(positional[1], ec);
        if (ec) {
            std::fprintf(stderr, "pomaro-cli: cannot enter %s: %s\n",
                         Escaped(positional[1]).c_str(), ec.message().c_str());
            return kExitError;
        }
    }

    PortraitResult made = WritePortraits(picturePath, options);
    if (!made.ok) {
        std::string error = made.error;
        if (error.compare(0, picturePath.size() + 2, picturePath + ": ") == 0)
            error = given + error.substr(picturePath.size());
        std::fprintf(stderr, "pomaro-cli: %s\n", Escaped(error).c_str());
        return made.failure == PortraitFailure::BadPicture ||
                       made.failure == PortraitFailure::BadCrop
                   ? kExitFailed
                   : kExitError;
    }
    for (const auto& kept : made.backups)
        std::fprintf(stderr, "pomaro-cli: %s\n", kept.c_str());

    // The job's boxes, as `make` shows them: a completion on standard output, a failure on
    // standard error, library reports at once.
    static ZIMAGE image;
    BoxLines boxes;
    auto previous = platform::SetMessageBoxPresenter([&](const platform::MessageBoxRequest& box) {
        if (box.style & platform::MB_SYSTEMMODAL)
            std::fprintf(stderr, "%s\n", BoxLines::Line(box).c_str());
        else
            boxes.pending.push_back(BoxLines::Line(box));
        return platform::IDOK;
    });
    int status;
    try {
        const bool completed = MakeFace(nullptr, image);
        boxes.Flush(completed);
        status = completed ? kExitDone : kExitFailed;
    } catch (const platform::Exception& e) {
        boxes.Flush(false);
        std::fprintf(stderr, "Pomaro: %s\n", e.what());
        status = kExitError;
    }
    platform::SetMessageBoxPresenter(previous);
    return status;
}
