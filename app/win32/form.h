// The main window of pomaro.exe, built with plain Win32 calls: "Pomaro 1.0", a 177 x 90 tool
// window with two push buttons that run the face maker's two commands.
#pragma once

// Before windows.h, whose MB_ and ID macros would garble the platform layer's constants.
#include "app/gamefolder.h"
#include "app/guard.h"
#include "app/pictureface.h"
#include "app/portraitpreview.h"

#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace win32app {

// Where things are, in client pixels; not scaled to the system's font size.
constexpr int kClientWidth = 177;
constexpr int kClientHeight = 90;
// Not IDOK (1) nor IDCANCEL (2): the system sends those for Enter and Esc, and Esc must never
// run a command that changes a file.
constexpr int kButton1Id = 101; // "Make Your Own Face", first in tab order
constexpr int kButton2Id = 102; // "Reset Face"
struct ControlPlace {
    int id;
    const char* caption;
    int left, top, width, height;
};
constexpr ControlPlace kButtons[2] = {
    {kButton1Id, "Make Your Own Face", 12, 14, 153, 25},
    {kButton2Id, "Reset Face", 12, 50, 153, 25},
};
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_TOOLWINDOW | WS_EX_APPWINDOW;
constexpr const char* kFormCaption = "Pomaro 1.0";
constexpr const char* kFormClass = "TForm1";
constexpr int kIconResource = 1; // the application's and the form's icon
// The system menu's "Face from a photo…" (a system command: below 0xF000, low four bits clear).
constexpr UINT kFaceFromPhotoCommand = 0x0100;
// "Earlier portraits back", in the same menus.
constexpr UINT kRestoreCommand = 0x0110;
// Posted to the form when work off the UI thread has ended.
constexpr UINT kWorkDoneMessage = WM_APP + 1;

class TForm1 {
  public:
    // Registers the class and creates the window, centred on the screen and not yet shown.
    // Null when the window cannot be made (no display under Wine: error 1400).
    static TForm1* Create(HINSTANCE instance);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND Handle() const { return handle_; }
    HWND Button1() const { return button1_; }
    HWND Button2() const { return button2_; }

    void Button1Click();
    void Button2Click();

    // A picture dropped on the window, named on its command line or picked in the file dialog:
    // read off the UI thread, then the square chooser, then the portraits (off the UI thread)
    // and the make-face job. Ignored while earlier work is still running.
    void OpenPicture(const std::string& picture);
    // "Face from a photo…": the system's file dialog for pictures, then OpenPicture.
    void ChoosePhoto();
    // "Earlier portraits back": RestorePortraits in the game folder.
    void RestoreEarlierPortraits();
    // The folder the window works in, as ChooseGameFolder chose it; hooks ask for one when
    // there is none (no folder meant, the question cancelled) and a command would write.
    void SetGameFolder(const GameFolderChoice& choice, const GameFolderHooks& hooks);
    // True while a photo is read or portraits are written; the buttons then do nothing.
    bool Busy() const { return busy_; }

    // How a photo is picked (the file dialog by default; tests put their own).
    using PhotoPicker = std::function<std::string(HWND owner)>;
    static void SetPhotoPicker(PhotoPicker picker);
    // Where the tool tips are; null when the system made none.
    HWND ToolTips() const { return tips_; }

  private:
    TForm1() = default;
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Runs work on a thread of its own, then done on the UI thread; the window is busy between.
    void RunOffThread(std::function<void()> work, std::function<void()> done);
    void SetBusy(bool busy);
    void ChooseSquare(const std::shared_ptr<PortraitPreview>& photo);
    // True when there is a game folder to write in, asking for one first when there is none;
    // false (and said) when the player chooses none.
    bool HaveGameFolder();
    // The window's menu (a right-click in it) with the system menu's own entries.
    void ShowContextMenu(LPARAM at);

    HWND handle_ = nullptr;
    HWND button1_ = nullptr;
    HWND button2_ = nullptr;
    HWND focused_ = nullptr;
    HFONT font_ = nullptr;
    HWND tips_ = nullptr;
    bool busy_ = false;
    bool offeredPhoto_ = false;   // the no-portraits offer is made once a run
    bool closeAfterWork_ = false; // closed while working: the work is finished first
    bool hasGameFolder_ = true;
    GameFolderHooks hooks_;
    std::thread worker_;
    std::function<void()> whenDone_;
};

// The application's standard error display: the exception's message, ended with a full stop,
// under the caption "Pomaro", with the stop icon. The window stays usable afterwards.
app::ErrorDisplay ErrorDisplayOf(HWND owner);
void ShowException(HWND owner, const std::exception& error);

// Runs the message loop until the main window is gone, with Tab and Enter doing what they do
// in a dialog. Returns the exit code that ended it.
int RunMessageLoop(HWND mainWindow);
// One message of that loop: Enter clicks the focused button, Esc does nothing (never a
// command), Tab moves the focus; anything else is dispatched.
void DispatchFormMessage(HWND mainWindow, MSG& message);

// The message-box presenter of the Windows program: MessageBoxExA, which takes the box's
// language id for its button texts, with the box widened where its caption would be cut.
int PresentMessageBox(HWND owner, const char* body, const char* caption, unsigned style,
                      unsigned languageId);

} // namespace win32app
