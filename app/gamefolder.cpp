// The game folder: the choice at start, the chooser's folder line and the no-portraits offer.
#include "app/gamefolder.h"

#include <filesystem>
#include <system_error>

#include "facepack/facepack.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

bool IsFolder(const std::string& folder) {
    std::error_code error;
    return !folder.empty() && fs::is_directory(platform::PathOf(folder), error);
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return platform::NameOf(platform::PathOf(folder) / platform::PathOf(name));
}

} // namespace

bool HoldsGameFiles(const std::string& folder) {
    if (!IsFolder(folder)) return false;
    const char* const names[] = {PORTRAITS[0].fileName, PORTRAITS[1].fileName, kFacePackName};
    for (const char* name : names)
        if (!platform::FindFilesNoCase(folder, name).empty()) return true;
    return false;
}

std::string ChooseGameFolder(const LaunchRequest& request, const std::string& currentFolder,
                             const GameFolderHooks& hooks) {
    if (!request.folder.empty()) return request.folder;
    if (HoldsGameFiles(currentFolder)) return currentFolder;
    if (hooks.programFolder) {
        const std::string own = hooks.programFolder();
        if (HoldsGameFiles(own)) return own;
    }
    if (hooks.loadRemembered) {
        const std::string remembered = hooks.loadRemembered();
        if (IsFolder(remembered)) return remembered;
    }
    if (hooks.askFolder) {
        const std::string chosen = hooks.askFolder();
        if (IsFolder(chosen)) {
            if (hooks.storeRemembered) hooks.storeRemembered(chosen);
            return chosen;
        }
    }
    return currentFolder;
}

std::string NextBackupName(const std::string& folder, const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (name.empty() || dot == 0) return {};
    const std::string stem = name.substr(0, dot);
    for (int k = 1;; ++k) {
        const std::string candidate = stem + "_old" + std::to_string(k) + ".pcx";
        if (!platform::FileExists(InFolder(folder, candidate))) return candidate;
    }
}

std::string FolderLine(const std::string& folder) {
    const std::string large = PORTRAITS[0].fileName, small = PORTRAITS[1].fileName;
    std::string line = "Makes " + large + ", " + small + " and " + kFacePackName + " in " + folder;
    std::string kept[2];
    int count = 0;
    for (const std::string& name : {large, small})
        if (platform::FileExists(InFolder(folder, name)))
            kept[count++] = NextBackupName(folder, name);
    if (count == 1) line += "; your earlier portrait is kept as " + kept[0];
    if (count == 2) line += "; your earlier portraits are kept as " + kept[0] + " and " + kept[1];
    return line;
}

std::string NoPortraitsQuestion(const std::string& folder) {
    return "There are no portraits in " + folder + " yet. Make them from a photo?";
}

bool OfferPhotoForMissingPortraits(platform::WindowHandle owner, const std::string& folder,
                                   bool& asked) {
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
