// The "Reset Face" command: the pack goes, whatever the case of its name, and the box always comes.
#include "app/resetface.h"

#include "facepack/facepack.h"
#include "platform/files.h"

void ResetFace(platform::WindowHandle owner) {
    RemoveStaleJobFiles();
    // Every spelling of the pack goes: a reader that ignores case would take any of them.
    for (const std::string& pack : platform::FindFilesNoCase(".", kFacePackName))
        if (platform::FileExists(pack)) platform::DeleteFile(pack);
    platform::ShowMessageBox(owner, "Reset Face Done !!!", "Pomaro", kFaceBoxStyle,
                             kFaceBoxLanguage);
}
