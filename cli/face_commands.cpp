// The face maker's commands, make and reset, and the face pack preview.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/resetface.h"
#include "app/restoreface.h"
#include "cli/cli.h"
#include "cli/presenter.h"
#include "facepack/facepack.h"
#include "facepack/preview.h"
#include "image/limits.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace cli {

// The job works in the current directory, so the folder is entered once, before any file is
// touched; nothing else in the command names a path.
bool EnterDirectory(const std::vector<std::string>& operands) {
    // With no operand the job stays in the folder it was started in, which counts as success.
    if (operands.empty()) return true;
    std::error_code ec;
    // The error_code overload reports a failure in ec instead of throwing, so a missing or
    // unreadable folder becomes a message and a false return.
    fs::current_path(platform::PathOf(operands[0]), ec);
    if (!ec) return true;
    // The name goes through Printable, so a control character in it cannot split this line or
    // start a line of its own.
    Complain("cannot enter " + Printable(operands[0]) + ": " + ec.message());
    return false;
}

namespace {

// One image object for this file's commands, handed to MakeFace and RestorePortraits; it sits in
// an unnamed namespace, so the picture commands' Image is a separate object.
ZIMAGE Image;

int RunMake(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    std::string message;
    // An options mask of 0 accepts no option at all, so "make --frame 2" ends as "unknown option
    // --frame" with exit 64.
    if (!ParseArgs(args, 0, parsed, message)) return UsageError(kMakeCommand, message);
    if (parsed.operands.size() > 1)
        return UsageError(kMakeCommand, "make takes at most one folder");
    // EnterDirectory has already said why, so only the status is left to return.
    if (!EnterDirectory(parsed.operands)) return kExitError;
    // The one result decides both what FlushBoxes is told and the exit status, 0 or 1; a pack that
    // cannot be written is not told apart from a refused portrait here.
    const bool completed = MakeFace(nullptr, Image);
    FlushBoxes(completed);
    return completed ? kExitDone : kExitFailed;
}

int RunReset(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    std::string message;
    if (!ParseArgs(args, 0, parsed, message)) return UsageError(kResetCommand, message);
    if (parsed.operands.size() > 1)
        return UsageError(kResetCommand, "reset takes at most one folder");
    if (!EnterDirectory(parsed.operands)) return kExitError;
    // ResetFace gives no result to check, so the outcome is judged below from what is left on
    // disk.
    ResetFace(nullptr);
    FlushBoxes(true);
    // The box says done whatever happened; the status tells a script whether a pack remains.
    std::error_code ec;
    // symlink_status does not follow links, so a link named like the pack counts as still there
    // and not regular; a check that fails for another reason gives a type that is neither, and
    // ends in the same "not a regular file" line.
    const fs::file_status left = fs::symlink_status(kFacePackName, ec);
    // Exit 0 only when nothing by the pack's name remains.
    if (left.type() == fs::file_type::not_found) return kExitDone;
    Complain(std::string(kFacePackName) + " is still there" +
             (left.type() == fs::file_type::regular ? ": it could not be deleted"
                                                    : ": it is not a regular file"));
    return kExitFailed;
}

int RunRestore(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    std::string message;
    if (!ParseArgs(args, 0, parsed, message)) return UsageError(kRestoreCommand, message);
    if (parsed.operands.size() > 1)
        return UsageError(kRestoreCommand, "restore takes at most one folder");
    if (!EnterDirectory(parsed.operands)) return kExitError;
    std::error_code ec;
    // RestorePortraits gets the folder's own last name component, or "." when the current path
    // cannot be read.
    const fs::path here = fs::current_path(ec);
    const RestoreOutcome outcome =
        RestorePortraits(nullptr, ec ? "." : platform::NameOf(here), Image);
    FlushBoxes(outcome == RestoreOutcome::Made);
    // Made maps to 0 and CannotWrite to 2; every other outcome, such as having no earlier
    // portrait, maps to 1, as the command's help says.
    return outcome == RestoreOutcome::Made          ? kExitDone
           : outcome == RestoreOutcome::CannotWrite ? kExitError
                                                    : kExitFailed;
}

// A file is taken for a pack when its first four bytes are the pack signature; one shorter than
// four bytes, one that is not regular or one that cannot be opened is not a pack.
bool StartsWithPackMagic(const std::string& path) {
    char magic[4] = {};
    std::FILE* file = platform::OpenRegularFile(path);
    if (!file) return false;
    const bool pack = std::fread(magic, 1, 4, file) == 4 && std::string(magic, 4) == "@ZVG";
    std::fclose(file);
    return pack;
}

// Reads a pack of at most kMaxPreviewPackBytes; the reason when it cannot.
std::optional<std::string> ReadPack(const std::string& path, std::vector<std::uint8_t>& bytes) {
    // errno is cleared so that the default case reports only an error set during this read, not
    // one left from an earlier call.
    errno = 0;
    switch (platform::ReadRegularFile(path, kMaxPreviewPackBytes, bytes)) {
    case platform::ReadFailure::None:
        return std::nullopt;
    case platform::ReadFailure::NotRegularFile:
        return std::string("not a regular file");
    case platform::ReadFailure::TooLarge:
        return std::string(PreviewErrorText(PreviewError::PackTooLarge));
    case platform::ReadFailure::CannotRead:
        return std::string("cannot be read");
    default:
        // Any other failure, such as one on opening, is given with the system's text when errno
        // was set, otherwise with a generic line.
        return errno ? std::string(std::strerror(errno)) : std::string("cannot be opened");
    }
}

int RunPreview(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    std::string message;
    // Only --scale is accepted; --frame and the rest end as unknown options.
    if (!ParseArgs(args, kOptScale, parsed, message)) return UsageError(kPreviewCommand, message);
    const auto& operands = parsed.operands;
    if (operands.empty() || operands.size() > 2)
        return UsageError(kPreviewCommand, "preview takes a pack and a PNG, or a PNG");
    // One operand is the PNG to write; when it names a face pack, the user meant the pack.
    if (operands.size() == 1 && StartsWithPackMagic(operands[0]))
        return UsageError(kPreviewCommand,
                          Printable(operands[0]) + " is a face pack: name the PNG to write too");
    // With two operands the first is the pack and the second the output; with one, the pack is the
    // default name and that operand is the output.
    const std::string pack = operands.size() == 2 ? operands[0] : kFacePackName;
    const std::string& out = operands.back();
    // The output is checked against the pack before anything is read, so a refused output costs no
    // decoding and leaves no file behind.
    if (auto problem = OutputProblem(out, {pack})) {
        Complain(Printable(out) + ": " + *problem);
        return kExitError;
    }
    std::vector<std::uint8_t> bytes;
    if (auto problem = ReadPack(pack, bytes)) {
        Complain(Printable(pack) + ": " + *problem);
        return kExitError;
    }
    const PackPreview preview = DrawPackPreview(bytes.data(), bytes.size());
    if (preview.error != PreviewError::None) {
        Complain(Printable(pack) + ": " + PreviewErrorText(preview.error));
        return kExitFailed;
    }
    // The product is taken in 64 bits so it cannot wrap before the comparison; for example 640 x
    // 100 pixels at scale 16 gives 640*16*100*16 = 16,384,000 pixels.
    const std::uint64_t side = static_cast<std::uint64_t>(parsed.scale);
    if (static_cast<std::uint64_t>(preview.width) * side *
            static_cast<std::uint64_t>(preview.height) * side >
        imagelimits::kMaxPixels) {
        Complain(Printable(pack) + ": scaled by " + std::to_string(parsed.scale) +
                 " the preview is above the limit of " + std::to_string(imagelimits::kMaxPixels) +
                 " pixels");
        return kExitFailed;
    }
    std::vector<std::uint8_t> scaled;
    // At scale 1 the preview's own buffer is written as is, with no copy.
    if (parsed.scale > 1)
        scaled = ScaleUp(preview.rgba.data(), preview.width, preview.height, 4, parsed.scale);
    const std::uint8_t* rgba = parsed.scale > 1 ? scaled.data() : preview.rgba.data();
    if (auto problem =
            WritePng(out, preview.width * parsed.scale, preview.height * parsed.scale, 4, rgba)) {
        Complain(Printable(out) + ": " + *problem);
        return kExitError;
    }
    return kExitDone;
}

} // namespace

// The first line of each help text is the command's line in the general usage; the rest is shown
// only by the command's --help.
const Command kMakeCommand = {
    "make", "make [DIR]",
    "make the face pack PFace.zvg from pic_h01.pcx and pic_h02.pcx\n"
    "Portraits of 70x70 and 35x35 pixels, in DIR (by default the current directory). Exit 0\n"
    "when the pack is complete, 1 when a portrait is refused (the earlier pack stays), 2 when\n"
    "the pack cannot be written.\n",
    RunMake};

const Command kResetCommand = {
    "reset", "reset [DIR]",
    "delete the face pack\n"
    "Deletes PFace.zvg in DIR (by default the current directory) and says so. Exit 1 when a\n"
    "PFace.zvg is still there afterwards.\n",
    RunReset};

const Command kRestoreCommand = {
    "restore", "restore [DIR]",
    "the newest earlier portraits back (the current pair kept), then make\n"
    "In DIR (by default the current directory), the kept portraits with the highest N,\n"
    "pic_h01_oldN.pcx and pic_h02_oldN.pcx in any spelling, become pic_h01.pcx and pic_h02.pcx\n"
    "again, and the portraits they replace are kept under those names: a second restore puts\n"
    "them back. Then makes PFace.zvg as make does. Says which files it used. Exit 0 when the\n"
    "pack is complete, 1 when there is no earlier portrait (nothing changes) or the pack is not\n"
    "made, 2 when a file cannot be read or written.\n",
    RunRestore};

const Command kPreviewCommand = {
    "preview", "preview [PACK] OUT.png [--scale N]",
    "every frame of a face pack (default PFace.zvg) as PNG\n"
    "Draws every frame with its palette, side by side; what the runs leave out is transparent.\n"
    "OUT.png never replaces the pack or a file that is not a PNG, and is written whole or not\n"
    "at all. Given one name that is a face pack, preview asks for the PNG's name (exit 64).\n"
    "--scale N draws each pixel as an N x N block (1 to 16).\n"
    "A pack may hold up to 1 MiB, its frames 640 pixels wide and 16 Mi pixels in all.\n",
    RunPreview};

} // namespace cli
