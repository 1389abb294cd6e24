// pomaro-cli portrait: both portraits from any picture, then the make-face job as `make` runs it.
#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/chooserpicture.h"
#include "app/pictureface.h"
#include "app/portraitpreview.h"
#include "cli/cli.h"
#include "cli/presenter.h"
#include "facepack/facepack.h"
#include "image/zimage.h"
#include "platform/files.h"
#include "platform/photo_kinds.h"
#include "portrait/pipeline.h"

namespace cli {

namespace {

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

// #RRGGBB, or #RGB with each digit doubled as in CSS.
bool ParseColour(const std::string& text, std::uint32_t& colour) {
    if ((text.size() != 7 && text.size() != 4) || text[0] != '#') return false;
    const bool shortForm = text.size() == 4;
    colour = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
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
        if (shortForm) colour = colour << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
}

// What the square chooser shows for the square, as PNG; nothing else is written.
int RunPreview(const std::string& picture, const PortraitOptions& options, const std::string& out) {
    if (const auto problem = OutputProblem(out, {picture})) {
        Complain(Printable(out + ": " + *problem));
        return kExitError;
    }
    std::string error;
    const auto preview = PortraitPreview::Open(picture, error);
    if (!preview) {
        Complain(Printable(error));
        return InputProblem(picture) ? kExitError : kExitFailed;
    }
    const auto square = ChooseSquare(preview->FullWidth(), preview->FullHeight(), options);
    if (!square) {
        const auto& c = *options.crop;
        Complain(Printable(picture + ": the square " + std::to_string(c[0]) + "," +
                           std::to_string(c[1]) + "," + std::to_string(c[2]) +
                           " does not lie inside the " + std::to_string(preview->FullWidth()) +
                           " x " + std::to_string(preview->FullHeight()) + " picture"));
        return kExitFailed;
    }
    // The portraits from the decode the portrait maker takes for this square.
    if (!preview->Refine((*square)[2], error)) {
        Complain(Printable(picture + ": " + error));
        return kExitFailed;
    }
    if (const auto photo = preview->Photo())
        SayHowItWasRead(picture, photo->tolerated, photo->warning);
    const RgbImage image = DrawChooser(*preview, {(*square)[0], (*square)[1], (*square)[2]},
                                       options.dither, options.background);
    if (const auto problem = WritePng(out, image.width, image.height, 3, image.rgb.data())) {
        Complain(Printable(out + ": " + *problem));
        return kExitError;
    }
    return kExitDone;
}

int RunPortrait(const std::vector<std::string>& given) {
    const std::vector<std::string> args =
        SplitOptionValues(given, {"--crop", "--background", "--preview"});
    std::vector<std::string> positional;
    PortraitOptions options;
    std::string previewOut;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            positional.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--no-dither") {
            options.dither = false;
        } else if (a == "--crop" || a == "--background" || a == "--preview") {
            if (i + 1 >= args.size()) return UsageError(kPortraitCommand, a + " needs a value");
            const std::string& value = args[++i];
            if (a == "--preview") {
                if (value.empty()) return UsageError(kPortraitCommand, "--preview needs a file");
                previewOut = value;
            } else if (a == "--crop") {
                std::array<int, 3> crop{};
                if (!ParseCrop(value, crop))
                    return UsageError(kPortraitCommand,
                                      "--crop takes X,Y,SIZE, not " + Printable(value));
                options.crop = crop;
            } else if (!ParseColour(value, options.background)) {
                return UsageError(kPortraitCommand,
                                  "--background takes #RRGGBB or #RGB, not " + Printable(value));
            }
        } else {
            return UsageError(kPortraitCommand, "unknown option for portrait: " + Printable(a));
        }
    }
    if (positional.empty()) return UsageError(kPortraitCommand, "portrait needs a picture");
    if (positional.size() > 2)
        return UsageError(kPortraitCommand, "portrait takes a picture and at most one folder");
    if (!previewOut.empty()) {
        if (positional.size() == 2)
            return UsageError(kPortraitCommand, "--preview changes no folder: give no DIR");
        return RunPreview(positional[0], options, previewOut);
    }

    // The picture is named from where the command was given, the portraits are written in DIR.
    const std::string& named = positional[0];
    std::string picturePath = named;
    if (positional.size() == 2) {
        std::error_code ec;
        const std::filesystem::path absolute =
            std::filesystem::absolute(platform::PathOf(named), ec);
        if (!ec) picturePath = platform::NameOf(absolute);
        if (!EnterDirectory({positional[1]})) return kExitError;
    }

    const PortraitResult made = WritePortraits(picturePath, options);
    if (!made.ok) {
        std::string error = made.error;
        if (error.compare(0, picturePath.size() + 2, picturePath + ": ") == 0)
            error = named + error.substr(picturePath.size());
        Complain(Printable(error));
        return made.failure == PortraitFailure::BadPicture ||
                       made.failure == PortraitFailure::BadCrop
                   ? kExitFailed
                   : kExitError;
    }
    SayHowItWasRead(named, made.tolerated, made.warning);
    for (const auto& kept : made.backups)
        Complain(Printable(kept));

    // Then the job exactly as `make` runs it: the same lines and exit statuses.
    static ZIMAGE image;
    const bool completed = MakeFace(nullptr, image);
    FlushBoxes(completed);
    return completed ? kExitDone : kExitFailed;
}

} // namespace

// The help names the photo kinds from their one table.
const std::string& PortraitHelp() {
    static const std::string help = std::string(
        "both portraits from any picture, then the face pack as make does\n"
        "Makes pic_h01.pcx (70x70) and pic_h02.pcx (35x35) in DIR (default: the current "
        "directory)\n"
        "from PICTURE (" +
        platform::PhotoKindNames() +
        "), then makes PFace.zvg from them\n"
        "as `make` does. Options take --name=value as well as --name value.\n"
        "  --crop X,Y,SIZE       the square to use, in the upright picture's pixels (default: the\n"
        "                        largest centred square; the top square of a picture taller than\n"
        "                        wide)\n"
        "  --no-dither           no error-diffusion dithering\n"
        "  --background #RRGGBB  colour under transparent pixels, also #RGB (default #FFFFFF)\n"
        "  --preview OUT.png     writes what the window's square chooser shows instead (the "
        "upright\n"
        "                        picture with the square, both portraits as the game shows them)\n"
        "                        and changes nothing else\n"
        "An earlier portrait that differs from the new one is kept as pic_h01_oldN.pcx or\n"
        "pic_h02_oldN.pcx, N the lowest number not yet taken.\n");
    return help;
}

const Command kPortraitCommand = {
    "portrait",
    "portrait PICTURE [DIR] [--crop X,Y,SIZE] [--no-dither] [--background #RRGGBB] "
    "[--preview OUT.png]",
    PortraitHelp().c_str(), RunPortrait};

} // namespace cli
