// The tool tip of the window's Make button.
#include "app/win32/tooltip.h"

#include <commctrl.h>

#include <string>

namespace win32app {

// The common controls' classes are registered first so that TOOLTIPS_CLASSW exists. TTF_IDISHWND
// makes uId the control's handle, so the tip covers the whole control without a rectangle.
// TTF_SUBCLASS lets the tip see the control's mouse messages itself, so owner never relays them. A
// maximum width of 300 pixels makes long text wrap.
HWND AddToolTip(HWND owner, HWND control, const char* text) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    const HWND tips = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                                        ::GetModuleHandleW(nullptr), nullptr);
    if (!tips) return nullptr;
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    // If the size count fails, the buffer holds one NUL, so the tip is empty.
    std::wstring wide(length > 0 ? static_cast<std::size_t>(length) : 1, L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = wide.data(); // copied by the control
    ::SendMessageW(tips, TTM_SETMAXTIPWIDTH, 0, 300);
    ::SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    return tips;
}

// The tool is found by the same owner and control pair that AddToolTip registered. wParam 1024 is
// the buffer's size in characters. The last byte of the UTF-8 buffer is never written, so the
// result always ends.
std::string ToolTipText(HWND tips, HWND owner, HWND control) {
    wchar_t text[1024] = {};
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text;
    ::SendMessageW(tips, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
    char utf8[4096] = {};
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8 - 1, nullptr, nullptr);
    return utf8;
}

} // namespace win32app
