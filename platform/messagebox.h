// The one seam through which every outcome reaches the user: a message box.
// Which presenter answers (a real window, a terminal line, a test recorder) is
// chosen by the executable at start-up; the callers never know which.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

using WindowHandle = void*;

// Style bits and button ids, numbered as the Win32 message-box API numbers them, so the Windows
// presenter passes them through unchanged.
constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_YESNO = 0x0004;
constexpr unsigned MB_ICONERROR = 0x0010;
constexpr unsigned MB_ICONQUESTION = 0x0020;
constexpr unsigned MB_ICONINFORMATION = 0x0040;
constexpr unsigned MB_SYSTEMMODAL = 0x1000;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Language id 1028: Chinese (Taiwan), used for the face maker's button texts.
constexpr unsigned LANG_ZH_TW = 1028;

struct MessageBoxRequest {
    WindowHandle owner = nullptr;
    std::string body;
    std::string caption;
    unsigned style = 0;
    unsigned languageId = 0;
};

// Returns the id of the button that closed the box, or 0 when no box could be shown.
using MessageBoxPresenter = std::function<int(const MessageBoxRequest&)>;

// Installs the presenter for the whole process and returns the one it replaces.
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);

// Shows a box through the current presenter; 0 when none is installed.
int ShowMessageBox(WindowHandle owner, const std::string& body, const std::string& caption,
                   unsigned style, unsigned languageId);

} // namespace platform
