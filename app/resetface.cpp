// The "Reset Face" command: deletes the face pack and reports it in a message box.
#include "app/resetface.h"

#include "facepack/facepack.h"
#include "platform/files.h"

void ResetFace(platform::WindowHandle owner) {
    if (platform::FileExists(kFacePackName)) platform::DeleteFile(kFacePackName);
    platform::ShowMessageBox(owner, "Reset Face Done !!!", "Pomaro", kFaceBoxStyle,
                             kFaceBoxLanguage);
}
