// pomaro-cli portrait: both portraits from any picture, then the make-face job as `make` runs it.
#include <array>
#include <cstdint>
#include <cstdio>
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

// Reads exactly three non-negative numbers separated by commas, with nothing before, between or
// after them. Each must start with a digit, which keeps stol from taking leading spaces or signs;
// values above 1,000,000, and numbers stol cannot hold, are refused. A size of zero is refused but
// an X or Y of zero is not: "10,20,300" gives {10, 20, 300}, while "10,20,0", "10,20" and
// "10,20,300," fail.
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

// --crop's value: face, face:N, centre (or center) or X,Y,SIZE.
bool ParseSquareRule(const std::string& text, PortraitOptions& options) {
    // A crop already in options is not touched here; RunPortrait resets it before each call.
    if (text == "face") {
        options.rule = SquareRule::Face;
        options.face = 1;
        return true;
    }
    if (text == "centre" || text == "center") {
        options.rule = SquareRule::Centre;
        return true;
    }
    if (text.compare(0, 5, "face:") == 0) {
        const std::string n = text.substr(5);
        // At most four digits keeps stoi within int; face:0 passes this check and is refused by
        // the one after it.
        if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos)
            return false;
        options.rule = SquareRule::Face;
        options.face = std::stoi(n);
        return options.face >= 1;
    }
    // X,Y,SIZE sets only the crop and leaves the rule as it was.
    std::array<int, 3> crop{};
    if (!ParseCrop(text, crop)) return false;
    options.crop = crop;
    return true;
}

// #RRGGBB, or #RGB with each digit doubled as in CSS.
bool ParseColour(const std::string& text, std::uint32_t& colour) {
    // Any length but 7 or 4, or any character that is not a hex digit in either case, is refused.
    // colour is built one nibble at a time, so #1A2B3C gives 0x1A2B3C.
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
        // The short form shifts each digit in twice: #abc gives 0xAABBCC.
        if (shortForm) colour = colour << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
}

// What the square chooser shows for the square, as PNG; nothing else is written.
int RunPreview(const std::string& picture, const PortraitOptions& options, const std::string& out) {
    // An unusable output path ends the command with kExitError before the picture is opened.
    if (const auto problem = OutputProblem(out, {picture})) {
        Complain(Printable(out + ": " + *problem));
        return kExitError;
    }
    std::string error;
    const auto preview = PortraitPreview::Open(picture, error);
    if (!preview) {
        Complain(Printable(error));
        // A picture that cannot be opened gives kExitError when InputProblem reports a problem for
        // it, and kExitFailed when it does not.
        return InputProblem(picture) ? kExitError : kExitFailed;
    }
    // The chooser's picture of the photo turned as asked, the square in its pixels.
    preview->SetTurns(options.turns);
    std::optional<std::array<int, 3>> square;
    std::string squareLine;
    // A given square and the centre rule need no face search, so the square comes straight from
    // the turned picture's size, and the printed line is chosen among no faces. Any other rule
    // runs the portrait maker on the preview's bytes only to learn its square and line; the files
    // it fills are dropped.
    if (options.crop || options.rule == SquareRule::Centre) {
        square = ChooseSquare(preview->FullWidth(), preview->FullHeight(), options);
        if (square)
            squareLine = framing::SquareLine(
                ChooseSquareAmong(preview->FullWidth(), preview->FullHeight(), {}, options));
    } else {
        // The square portrait chooses among the faces.
        PortraitFiles files;
        const PortraitResult made = MakePortraitFiles(
            preview->Bytes().data(), preview->Bytes().size(), picture, options, files);
        if (!made.ok) {
            Complain(Printable(made.error));
            return kExitFailed;
        }
        square = made.square;
        squareLine = made.squareLine;
    }
    // A square that does not fit is a picture failure, kExitFailed, not an output error.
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
        // A failed refine is also kExitFailed.
        return kExitFailed;
    }
    if (const auto photo = preview->Photo())
        SayHowItWasRead(picture, photo->tolerated, photo->warning);
    // The square line is printed before the PNG is drawn and written, so it appears even when
    // writing fails.
    std::printf("%s\n", squareLine.c_str());
    const RgbImage image = DrawChooser(*preview, {(*square)[0], (*square)[1], (*square)[2]},
                                       options.dither, options.background);
    // A write failure is kExitError, like an unusable output path.
    if (const auto problem = WritePng(out, image.width, image.height, 3, image.rgb.data())) {
        Complain(Printable(out + ": " + *problem));
        return kExitError;
    }
    return kExitDone;
}

// The four names passed are the options that take a value; the loop below reads each value as the
// next argument.
int RunPortrait(const std::vector<std::string>& given) {
    const std::vector<std::string> args =
        SplitOptionValues(given, {"--crop", "--background", "--preview", "--rotate"});
    std::vector<std::string> positional;
    PortraitOptions options;
    std::string previewOut;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An empty argument, a lone - and anything after -- all count as positional.
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            positional.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--no-dither") {
            options.dither = false;
        } else if (a == "--crop" || a == "--background" || a == "--preview" || a == "--rotate") {
            if (i + 1 >= args.size()) return UsageError(kPortraitCommand, a + " needs a value");
            const std::string& value = args[++i];
            if (a == "--preview") {
                if (value.empty()) return UsageError(kPortraitCommand, "--preview needs a file");
                previewOut = value;
            } else if (a == "--crop") {
                // Each --crop clears the previous square first, so --crop 1,2,3 --crop face ends
                // with no crop and the face rule.
                options.crop.reset();
                if (!ParseSquareRule(value, options))
                    return UsageError(kPortraitCommand,
                                      "--crop takes face, face:N, centre or X,Y,SIZE, not " +
                                          Printable(value));
            } else if (a == "--rotate") {
                // 0 is accepted although the message names only three values; turns is the value
                // over 90, so 270 gives 3.
                if (value != "0" && value != "90" && value != "180" && value != "270")
                    return UsageError(kPortraitCommand,
                                      "--rotate takes 90, 180 or 270, not " + Printable(value));
                options.turns = std::stoi(value) / 90;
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
    // --preview writes one PNG and nothing else, so a DIR is refused.
    if (!previewOut.empty()) {
        if (positional.size() == 2)
            return UsageError(kPortraitCommand, "--preview changes no folder: give no DIR");
        return RunPreview(positional[0], options, previewOut);
    }

    // The picture is named from where the command was given, the portraits are written in DIR.
    const std::string& named = positional[0];
    // With a DIR, the picture's path is made absolute before EnterDirectory. A relative name then
    // keeps meaning the place the command was given from. If that fails, the name is kept as
    // given.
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
        // Errors that begin with the absolute path are rewritten to the name as typed. With named
        // me.jpg and picturePath /photos/me.jpg, "/photos/me.jpg: cannot read" becomes "me.jpg:
        // cannot read".
        if (error.compare(0, picturePath.size() + 2, picturePath + ": ") == 0)
            error = named + error.substr(picturePath.size());
        Complain(Printable(error));
        // A bad picture or a bad crop is kExitFailed; every other failure is kExitError.
        return made.failure == PortraitFailure::BadPicture ||
                       made.failure == PortraitFailure::BadCrop
                   ? kExitFailed
                   : kExitError;
    }
    SayHowItWasRead(named, made.tolerated, made.warning);
    std::printf("%s\n", made.squareLine.c_str());
    // Each earlier portrait kept under a new name is reported on a line of its own.
    for (const auto& kept : made.backups)
        Complain(Printable(kept));

    // Then the job exactly as `make` runs it: the same lines and exit statuses.
    static ZIMAGE image;
    // The face job runs only after the portraits are written, since it makes the pack from them.
    const bool completed = MakeFace(nullptr, image);
    // Its boxes wait in the presenter until here: on standard output when it completed, on
    // standard error when not.
    FlushBoxes(completed);
    return completed ? kExitDone : kExitFailed;
}

} // namespace

// The help names the photo kinds from their one table.
const std::string& PortraitHelp() {
    // Built once, on the first call. Being static, it keeps the pointer kPortraitCommand takes
    // from c_str valid for the whole run.
    static const std::string help = std::string(
        "both portraits from any picture, then the face pack as make does\n"
        "Makes pic_h01.pcx (70x70) and pic_h02.pcx (35x35) in DIR (default: the current "
        "directory)\n"
        "from PICTURE (" +
        platform::PhotoKindNames() +
        "), then makes PFace.zvg from them\n"
        "as `make` does. Options take --name=value as well as --name value.\n"
        "  --crop face           the square around the largest face found, as a portrait photo\n"
        "                        frames a head (the default; with no face found, as centre)\n"
        "  --crop face:N         around the N-th largest face found\n"
        "  --crop centre         the largest centred square; the top square of a picture taller\n"
        "                        than wide\n"
        "  --crop X,Y,SIZE       the square to use, in the upright picture's pixels\n"
        "  --rotate 90|180|270   turns the upright picture clockwise first; the square is in the\n"
        "                        turned picture's pixels\n"
        "  --no-dither           no error-diffusion dithering\n"
        "  --background #RRGGBB  colour under transparent pixels, also #RGB (default #FFFFFF)\n"
        "  --preview OUT.png     writes what the window's square chooser shows instead (the\n"
        "                        upright picture with the square, both portraits as the game\n"
        "                        shows them) and changes nothing else\n"
        "It prints the square it used and why on a line of its own (\"square X,Y,SIZE: ...\").\n"
        "An earlier portrait that differs from the new one is kept as pic_h01_oldN.pcx or\n"
        "pic_h02_oldN.pcx, N the lowest number not yet taken.\n");
    return help;
}

// PortraitHelp's local static is made on first use, so the help is ready whenever this constant is
// initialised.
const Command kPortraitCommand = {
    "portrait",
    "portrait PICTURE [DIR] [--crop face|face:N|centre|X,Y,SIZE] [--rotate 90|180|270] "
    "[--no-dither] [--background #RRGGBB] [--preview OUT.png]",
    PortraitHelp().c_str(), RunPortrait};

} // namespace cli
