// A tool tip for a control. Apart from the rest of the window because the common controls'
// header declares an IMAGEINFO of its own, which the image loader's would clash with.
#pragma once

#include <windows.h>

#include <string>

namespace win32app {

// Shows text (UTF-8) when the pointer rests on control, a child of owner; returns the tool-tip
// window, or null when the system made none.
HWND AddToolTip(HWND owner, HWND control, const char* text);

// The tip that tips shows for control (UTF-8); empty when it has none.
std::string ToolTipText(HWND tips, HWND owner, HWND control);

} // namespace win32app
