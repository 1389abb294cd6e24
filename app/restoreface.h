// "Earlier portraits back": the newest kept portraits become the portraits again, the ones they
// replace are kept in their place, and the face pack is made from them. Free of any toolkit.
#pragma once

#include <string>

#include "image/zimage.h"
#include "platform/messagebox.h"

enum class RestoreOutcome {
    Made,        // portraits put back and the pack completed
    NoBackup,    // no earlier portrait: nothing changed
    CannotWrite, // a file could not be read or written; said in the box
    MakeFailed,  // portraits put back, but the make-face job did not complete
};

// In the current directory, named folder in what it says: for each portrait, its backup with
// the highest K (pic_h01_oldK.pcx in any spelling) is put in place of the portrait (its
// spelling kept), and the portrait it replaces is kept under that backup's name, so a second
// run puts it back. A portrait without a backup stays as it is. Each file is written whole
// beside its place before it is renamed, and the portrait being replaced has a second name
// first, so an interruption loses nothing. A box owned by owner says which files it used, then
// the make-face job runs with its own boxes. With no backup at all, one box says so and
// nothing changes.
RestoreOutcome RestorePortraits(platform::WindowHandle owner, const std::string& folder,
                                ZIMAGE& image);

// The box's caption.
constexpr const char* kRestoreCaption = "Pomaro";
