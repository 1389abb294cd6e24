// The "Reset Face" command, free of any UI toolkit.
#pragma once

#include "platform/messagebox.h"

// Deletes "PFace.zvg" from the current directory if it is there, in whatever case its name is
// spelt, and the temporary packs interrupted runs left; always reports "Reset Face Done !!!"
// in a box owned by owner.
void ResetFace(platform::WindowHandle owner);
