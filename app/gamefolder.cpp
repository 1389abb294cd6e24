// The game folder: the choice at start, the chooser's folder line and the no-portraits offer.
#include "app/gamefolder.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "facepack/facepack.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

// Chooses the folder the window works in and words the messages about it. ChooseGameFolder tries,
// in order: the command line; where the program has its own folder, the started-in folder if it
// holds game files, then the parent or the program's folder; elsewhere the started-in folder,
// unless it is a landing place; then the remembered folder; and last the folder dialog, whose
// answer it stores. HoldsGameFiles, NoFolderMeant and WhereToAsk serve that choice, passing
// error_code so a bad path reads as no folder instead of throwing. FolderLine, MadeFromPhotoText
// and OfferPhotoForMissingPortraits turn a folder and the writer's results into the chooser's
// line, the report and a once-per-run offer.
bool IsFolder(const std::string& folder) {
    std::error_code error;
    return !folder.empty() && fs::is_directory(platform::PathOf(folder), error);
}

} // namespace

bool HoldsGameFiles(const std::string& folder) {
    if (!IsFolder(folder)) return false;
    // Any one of the two portraits or the face pack is enough, matched in any letter case.
    const char* const names[] = {PORTRAITS[0].fileName, PORTRAITS[1].fileName, kFacePackName};
    for (const char* name : names)
        if (!platform::FindFilesNoCase(folder, name).empty()) return true;
    return false;
}

namespace {

// A path ending in a separator has no file name, so it needs a second parent_path: "/games/x/"
// gives "/games". At the root the parent equals the path, and the empty result ends WhereToAsk's
// walk.
std::string ParentOf(const std::string& folder) {
    const fs::path path = platform::PathOf(folder);
    const fs::path parent =
        path.has_filename() ? path.parent_path() : path.parent_path().parent_path();
    return parent == path ? std::string() : platform::NameOf(parent);
}

bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code error;
    // With an error_code, a folder that does not exist compares as not equivalent instead of
    // throwing.
    return !a.empty() && !b.empty() && fs::equivalent(fs::path(a), fs::path(b), error);
}

// Where a program lands when nothing meant a folder: the home folder or the root.
bool NoFolderMeant(const std::string& folder, const GameFolderHooks& hooks) {
    if (!IsFolder(folder)) return true;
    if (HoldsGameFiles(folder)) return false;
    const std::string home = hooks.homeFolder ? hooks.homeFolder() : std::string();
    std::error_code error;
    // weakly_canonical resolves "." and "..", so a path such as "/x/.." is recognized as the root.
    const fs::path canonical = fs::weakly_canonical(fs::path(folder), error);
    return SameFolder(folder, home) || (!error && canonical == canonical.root_path());
}

// The remembered folder itself, else its nearest folder that still exists, else home.
std::string WhereToAsk(const std::string& remembered, const GameFolderHooks& hooks) {
    // Walks upward through missing folders: "/games/old/x" tries "/games/old", then "/games".
    for (std::string folder = remembered; !folder.empty(); folder = ParentOf(folder))
        if (IsFolder(folder)) return folder;
    return hooks.homeFolder ? hooks.homeFolder() : std::string();
}

} // namespace

GameFolderChoice ChooseGameFolder(const LaunchRequest& request, const std::string& currentFolder,
                                  const GameFolderHooks& hooks) {
    // A command-line folder is taken as given, without checking that it exists.
    if (!request.folder.empty()) return {request.folder, GameFolderOrigin::CommandLine};
    const std::string own = hooks.programFolder ? hooks.programFolder() : std::string();
    if (IsFolder(own)) {
        // Where the program has a folder of its own, that is the game's: the .zip is unzipped
        // there. A prompt opened in a game folder names another.
        if (HoldsGameFiles(currentFolder)) return {currentFolder, GameFolderOrigin::Started};
        const std::string parent = ParentOf(own);
        // The parent is taken only when the program's folder lacks game files and the parent has
        // them.
        if (!HoldsGameFiles(own) && HoldsGameFiles(parent))
            return {parent, GameFolderOrigin::ProgramParent};
        return {own, GameFolderOrigin::Program};
    }
    if (!NoFolderMeant(currentFolder, hooks)) return {currentFolder, GameFolderOrigin::Started};
    const std::string remembered = hooks.loadRemembered ? hooks.loadRemembered() : std::string();
    // The remembered folder is used only while it still exists.
    if (IsFolder(remembered)) return {remembered, GameFolderOrigin::Remembered};
    if (hooks.askFolder) {
        // A cancelled or non-folder answer stores nothing and falls through to the empty choice.
        const std::string chosen = hooks.askFolder(WhereToAsk(remembered, hooks));
        if (IsFolder(chosen)) {
            if (hooks.storeRemembered) hooks.storeRemembered(chosen);
            return {chosen, GameFolderOrigin::Chosen};
        }
    }
    return {};
}

std::string ProgramParentNotice(const std::string& folder) {
    return "Pomaro works in " + folder +
           ", the game's folder above the one it is in. Pomaro can also live in the game's "
           "folder itself.";
}

std::string NextBackupName(const std::string& folder, const std::string& name) {
    // Needs an extension that does not start the name: "pic_h01.pcx" asks for a free "pic_h01_old"
    // + K + ".pcx", while ".pcx" and "pic" give empty.
    const std::size_t dot = name.rfind('.');
    if (name.empty() || dot == 0 || dot == std::string::npos) return {};
    return platform::FreeNumberedName(folder, name.substr(0, dot) + "_old", name.substr(dot));
}

namespace {

// Takes one or two names; any names past the second are not shown.
std::string Pair(const std::vector<std::string>& names) {
    return names.size() == 1 ? names[0] : names[0] + " and " + names[1];
}

} // namespace

std::string FolderLine(const std::string& folder) {
    if (folder.empty())
        return "No game folder yet: Pomaro asks where the game is before it makes the face";
    std::vector<std::string> made, kept;
    // made[0] and made[1] below assume PORTRAITS has at least two entries. A backup name is listed
    // only for a portrait that already exists.
    for (const PORTRAIT& portrait : PORTRAITS) {
        const PortraitTarget target = PortraitTargetIn(folder, portrait);
        made.push_back(target.name);
        if (target.exists) kept.push_back(target.backup);
    }
    std::string line = "Makes " + made[0] + ", " + made[1] + " and " +
                       platform::FindFileNoCase(folder, kFacePackName) + " in " + folder;
    if (kept.size() == 1) line += "; your earlier portrait is kept as " + kept[0];
    if (kept.size() == 2) line += "; your earlier portraits are kept as " + Pair(kept);
    return line;
}

std::string MadeFromPhotoText(const std::string& folder, const PortraitResult& written,
                              bool packMade) {
    // A failure, or success with nothing written, reports the error.
    if (!written.ok || written.written.empty())
        return "Nothing was written in " + folder + ": " + written.error;
    std::string text = "In " + folder + ": " + Pair(written.written) + " written";
    if (written.keptAs.size() == 1) text += "; the earlier portrait kept as " + written.keptAs[0];
    if (written.keptAs.size() == 2)
        text += "; the earlier portraits kept as " + Pair(written.keptAs);
    text += packMade ? "; " + platform::FindFileNoCase(folder, kFacePackName) + " made."
                     : "; the face pack was not made.";
    return text;
}

std::string NoPortraitsQuestion(const std::string& folder) {
    return "There are no portraits in " + folder + " yet. Make them from a photo?";
}

bool OfferPhotoForMissingPortraits(platform::WindowHandle owner, const std::string& folder,
                                   bool& asked) {
    // asked is set before the box is shown, so a No also ends the offer for this run.
    if (asked) return false;
    bool missing = false;
    for (const PORTRAIT& portrait : PORTRAITS)
        missing = missing || platform::FindFilesNoCase(folder, portrait.fileName).empty();
    if (!missing) return false;
    asked = true;
    return platform::ShowMessageBox(owner, NoPortraitsQuestion(folder), kNoPortraitsCaption,
                                    platform::MB_YESNO | platform::MB_ICONQUESTION,
                                    0) == platform::IDYES;
}
