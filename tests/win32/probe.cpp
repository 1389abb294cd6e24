// pomaro_probe.exe: what the window test cannot see from the X side, read through Win32 in
// the same Wine session.
//   pomaro_probe window CAPTION   client size, client origin on the screen, screen size, and
//                                 whether the window takes input (not while a box is up)
//   pomaro_probe box CAPTION      the text and button of the message box with that caption
//   pomaro_probe close CAPTION    asks the window to close, as its close button does
//   pomaro_probe chooser CAPTION  the square chooser's photo view on the screen (its client
//                                 area) and its square's numbers
// Exit status 1 when there is no such window.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Window text as UTF-8: the box's button text depends on its language id.
std::string Text(HWND window) {
    wchar_t wide[512] = {};
    const int length = ::GetWindowTextW(window, wide, 512);
    char text[2048] = {};
    ::WideCharToMultiByte(CP_UTF8, 0, wide, length, text, sizeof text - 1, nullptr, nullptr);
    return text;
}

struct BoxParts {
    std::string body;
    std::string button;
};

BOOL CALLBACK CollectPart(HWND child, LPARAM data) {
    auto* parts = reinterpret_cast<BoxParts*>(data);
    char className[64] = {};
    ::GetClassNameA(child, className, sizeof className);
    const std::string text = Text(child);
    if (text.empty()) return TRUE;
    if (_stricmp(className, "Static") == 0 && parts->body.empty()) parts->body = text;
    if (_stricmp(className, "Button") == 0 && parts->button.empty()) parts->button = text;
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pomaro_probe window|box|chooser|close CAPTION\n");
        return 64;
    }
    const std::string what = argv[1];
    if (what == "window") {
        const HWND window = ::FindWindowA(nullptr, argv[2]);
        if (!window) return 1;
        RECT client;
        ::GetClientRect(window, &client);
        POINT origin{0, 0};
        ::ClientToScreen(window, &origin);
        std::printf("client=%ldx%ld origin=%ld,%ld screen=%dx%d enabled=%d\n",
                    client.right - client.left, client.bottom - client.top, origin.x, origin.y,
                    ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN),
                    ::IsWindowEnabled(window) ? 1 : 0);
        return 0;
    }
    if (what == "box") {
        const HWND box = ::FindWindowA("#32770", argv[2]);
        if (!box) return 1;
        BoxParts parts;
        ::EnumChildWindows(box, CollectPart, reinterpret_cast<LPARAM>(&parts));
        std::printf("body=%s\nbutton=%s\n", parts.body.c_str(), parts.button.c_str());
        return 0;
    }
    if (what == "chooser") {
        const HWND dialog = ::FindWindowA("PomaroSquareChooser", argv[2]);
        if (!dialog || !::IsWindowVisible(dialog)) return 1;
        const HWND view = ::FindWindowExA(dialog, nullptr, "PomaroPhotoView", nullptr);
        const HWND crop = ::GetDlgItem(dialog, 102); // the chooser's X,Y,SIZE line
        if (!view || !crop) return 1;
        RECT client;
        ::GetClientRect(view, &client);
        POINT origin{0, 0};
        ::ClientToScreen(view, &origin);
        // An edit control's text lives in its own process: asked for, not read as a caption.
        char text[64] = {};
        ::SendMessageA(crop, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
        std::printf("view=%ldx%ld origin=%ld,%ld crop=%s\n", client.right, client.bottom, origin.x,
                    origin.y, text);
        return 0;
    }
    if (what == "close") {
        const HWND window = ::FindWindowA(nullptr, argv[2]);
        if (!window) return 1;
        ::PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    }
    return 64;
}
