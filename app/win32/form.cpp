// The main window, its two click handlers, the error display and the message-box presenter.
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/gamefolder.h"
#include "app/guard.h"
#include "app/pictureface.h"
#include "app/portraitpreview.h"
#include "app/resetface.h"
#include "app/restoreface.h"
#include "facepack/facepack.h"
#include "image/zimage.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "platform/messagebox.h"

namespace {

// A photo that cannot be opened, in one error box; here, before windows.h's macros.
void ShowPictureProblem(platform::WindowHandle owner, const std::string& text) {
    platform::ShowMessageBox(owner, text, kPictureBoxCaption,
                             platform::MB_OK | platform::MB_ICONERROR, 0);
}

// A word to the player in the window's own box: what was written, or why nothing was.
void ShowNotice(platform::WindowHandle owner, const std::string& text) {
    platform::ShowMessageBox(owner, text, kPictureBoxCaption,
                             platform::MB_OK | platform::MB_ICONINFORMATION, 0);
}

} // namespace

// Last: windows.h (with shellapi.h for dropped files) defines MB_OK, IDOK and others as macros,
// which would garble the platform layer's constants of the same names.
#include "app/win32/chooser.h"
#include "app/win32/form.h"
#include "app/win32/shell.h"
#include "app/win32/tooltip.h"
#include <shellapi.h>
#include <windowsx.h>

namespace win32app {

namespace {

// The face maker's one loader object, a static object of the main window's module.
ZIMAGE Image;

TForm1::PhotoPicker& FormPhotoPicker() {
    static TForm1::PhotoPicker picker = OpenPictureDialog;
    return picker;
}

std::string CurrentFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string(".") : platform::NameOf(folder);
}

// "Face from a photo…" under the system menu's own entries.
void AddPhotoMenuEntry(HWND form) {
    const HMENU menu = ::GetSystemMenu(form, FALSE);
    if (!menu) return;
    ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING, kFaceFromPhotoCommand, Utf16(kFaceFromPhotoLabel).c_str());
    ::AppendMenuW(menu, MF_STRING, kRestoreCommand, Utf16(kRestoreLabel).c_str());
}

} // namespace

TForm1* TForm1::Create(HINSTANCE instance) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kFormClass;
    windowClass.hIcon = static_cast<HICON>(::LoadImageA(instance, MAKEINTRESOURCEA(kIconResource),
                                                        IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
    windowClass.hIconSm = static_cast<HICON>(::LoadImageA(instance, MAKEINTRESOURCEA(kIconResource),
                                                          IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    WNDCLASSEXA existing{};
    if (!::GetClassInfoExA(instance, kFormClass, &existing) && !::RegisterClassExA(&windowClass))
        return nullptr;

    // The outer size that gives the fixed client area, centred on the screen.
    RECT frame{0, 0, kClientWidth, kClientHeight};
    ::AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const int left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;

    auto* form = new TForm1;
    const HWND handle = ::CreateWindowExA(kFormExStyle, kFormClass, kFormCaption, kFormStyle, left,
                                          top, width, height, nullptr, nullptr, instance, form);
    if (!handle) {
        delete form;
        return nullptr;
    }
    // The form's text: the dialog font of its time, 8 points at 96 pixels per inch.
    form->font_ = ::CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
    HWND* slots[2] = {&form->button1_, &form->button2_};
    for (int i = 0; i < 2; ++i) {
        const ControlPlace& place = kButtons[i];
        *slots[i] = ::CreateWindowExA(
            0, "BUTTON", place.caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
            place.left, place.top, place.width, place.height, handle,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(place.id)), instance, nullptr);
        if (form->font_)
            ::SendMessageA(*slots[i], WM_SETFONT, reinterpret_cast<WPARAM>(form->font_), FALSE);
    }
    form->focused_ = form->button1_;
    // Pictures dropped from Explorer arrive as WM_DROPFILES.
    ::DragAcceptFiles(handle, TRUE);
    AddPhotoMenuEntry(handle);
    form->tips_ = AddToolTip(handle, form->button1_, kMakeButtonTip);
    return form;
}

TForm1::~TForm1() {
    if (worker_.joinable()) worker_.join();
    if (handle_) {
        ::SetWindowLongPtrA(handle_, GWLP_USERDATA, 0);
        ::DestroyWindow(handle_);
    }
    if (font_) ::DeleteObject(font_);
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        form->handle_ = window;
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!form) return ::DefWindowProcA(window, message, wParam, lParam);
    return form->OnMessage(message, wParam, lParam);
}

LRESULT TForm1::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && busy_) return 0;
        if (HIWORD(wParam) == BN_CLICKED) {
            // Only a click of the button itself: a command of the same number from elsewhere
            // (the system's IDOK and IDCANCEL for Enter and Esc) runs nothing.
            const auto from = reinterpret_cast<HWND>(lParam);
            const bool make = LOWORD(wParam) == kButton1Id && from == button1_;
            const bool reset = LOWORD(wParam) == kButton2Id && from == button2_;
            // No exception may cross the system's frames: a failed command is shown and the
            // window goes on.
            app::RunCommand(ErrorDisplayOf(handle_), [&] {
                if (make) Button1Click();
                if (reset) Button2Click();
            });
            return 0;
        }
        break;
    case WM_ACTIVATE:
        // Keep the focused button across a switch to another window and back.
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (const HWND focus = ::GetFocus(); focus == button1_ || focus == button2_)
                focused_ = focus;
        } else if (focused_) {
            ::SetFocus(focused_);
            return 0;
        }
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == kFaceFromPhotoCommand) {
            if (!busy_) ChoosePhoto();
            return 0;
        }
        if ((wParam & 0xFFF0) == kRestoreCommand) {
            if (!busy_)
                app::RunCommand(ErrorDisplayOf(handle_), [&] { RestoreEarlierPortraits(); });
            return 0;
        }
        break;
    case WM_CONTEXTMENU: {
        // In the window (or from the keyboard) its own menu; on the title bar the system's,
        // which holds the same entries.
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const bool keyboard = at.x == -1 && at.y == -1;
        RECT client;
        ::GetClientRect(handle_, &client);
        if (!keyboard) ::ScreenToClient(handle_, &at);
        if (keyboard || ::PtInRect(&client, at)) {
            ShowContextMenu(lParam);
            return 0;
        }
        break;
    }
    case WM_SETCURSOR:
        // Working: the pointer says so, and the window still takes the pointer's other work.
        if (busy_ && LOWORD(lParam) == HTCLIENT) {
            ::SetCursor(::LoadCursor(nullptr, IDC_APPSTARTING));
            return TRUE;
        }
        break;
    case kWorkDoneMessage: {
        if (worker_.joinable()) worker_.join();
        SetBusy(false);
        const std::function<void()> done = std::move(whenDone_);
        whenDone_ = nullptr;
        if (done) app::RunCommand(ErrorDisplayOf(handle_), done);
        if (closeAfterWork_ && handle_) ::DestroyWindow(handle_);
        return 0;
    }
    case WM_DROPFILES: {
        const auto drop = reinterpret_cast<HDROP>(wParam);
        // Wide, and asked for its length first: a name may hold any character and be longer
        // than MAX_PATH.
        const UINT length = ::DragQueryFileW(drop, 0, nullptr, 0);
        std::wstring picture(length, L'\0');
        const bool got =
            length > 0 && ::DragQueryFileW(drop, 0, picture.data(), length + 1) == length;
        ::DragFinish(drop);
        if (got) OpenPicture(platform::NameOf(std::filesystem::path(picture)));
        return 0;
    }
    case WM_CLOSE:
        // Closed while portraits are written: the face is finished and told first.
        if (busy_) {
            closeAfterWork_ = true;
            return 0;
        }
        ::DestroyWindow(handle_);
        return 0;
    case WM_DESTROY:
        ::SetWindowLongPtrA(handle_, GWLP_USERDATA, 0);
        handle_ = nullptr;
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcA(handle_, message, wParam, lParam);
}

void TForm1::SetGameFolder(const GameFolderChoice& choice, const GameFolderHooks& hooks) {
    hooks_ = hooks;
    hasGameFolder_ = choice.origin != GameFolderOrigin::None;
}

bool TForm1::HaveGameFolder() {
    if (hasGameFolder_) return true;
    // Asked again, never answered for the player.
    GameFolderHooks asking = hooks_;
    asking.programFolder = nullptr;
    asking.loadRemembered = nullptr;
    const GameFolderChoice choice = ChooseGameFolder({}, "", asking);
    if (choice.origin != GameFolderOrigin::None && EnterGameFolder({choice.folder, {}})) {
        hasGameFolder_ = true;
        return true;
    }
    ShowNotice(handle_, kNoGameFolderText);
    return false;
}

void TForm1::ShowContextMenu(LPARAM at) {
    const HMENU menu = ::CreatePopupMenu();
    if (!menu) return;
    const UINT state = busy_ ? MF_GRAYED : MF_ENABLED;
    ::AppendMenuW(menu, MF_STRING | state, kFaceFromPhotoCommand,
                  Utf16(kFaceFromPhotoLabel).c_str());
    ::AppendMenuW(menu, MF_STRING | state, kRestoreCommand, Utf16(kRestoreLabel).c_str());
    POINT point{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    if (point.x == -1 && point.y == -1) { // from the keyboard: at the window's corner
        point = {0, 0};
        ::ClientToScreen(handle_, &point);
    }
    const UINT chosen = static_cast<UINT>(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                                           point.x, point.y, 0, handle_, nullptr));
    ::DestroyMenu(menu);
    if (chosen) ::SendMessageA(handle_, WM_SYSCOMMAND, chosen, 0);
}

void TForm1::RestoreEarlierPortraits() {
    if (busy_ || !HaveGameFolder()) return;
    RestorePortraits(handle_, CurrentFolder(), Image);
}

void TForm1::Button1Click() {
    if (!HaveGameFolder()) return;
    if (MakeFace(handle_, Image)) return;
    // After the job's "File Not Found !!!": once a run, the offer to make them from a photo.
    if (OfferPhotoForMissingPortraits(handle_, CurrentFolder(), offeredPhoto_)) ChoosePhoto();
}

void TForm1::Button2Click() {
    if (!HaveGameFolder()) return;
    ResetFace(handle_);
}

void TForm1::OpenPicture(const std::string& picture) {
    if (busy_ || picture.empty()) return;
    auto opened = std::make_shared<std::shared_ptr<PortraitPreview>>();
    auto error = std::make_shared<std::string>();
    RunOffThread(
        [picture, opened, error] {
            try {
                *opened = PortraitPreview::Open(picture, *error);
            } catch (const std::exception& escaped) {
                *error = picture + ": " + escaped.what();
            }
        },
        [this, opened, error] {
            if (closeAfterWork_) return;
            if (!*opened) {
                ShowPictureProblem(handle_, *error);
                return;
            }
            ChooseSquare(*opened);
        });
}

// The chooser over the photo; "Make the face" writes the portraits off the UI thread (the
// photo is decoded again there, as `pomaro-cli portrait --crop` decodes it), then the job runs
// here with its boxes.
void TForm1::ChooseSquare(const std::shared_ptr<PortraitPreview>& photo) {
    std::unique_ptr<SquareChooserDialog> dialog(
        SquareChooserDialog::Create(handle_, photo, hasGameFolder_ ? CurrentFolder() : ""));
    if (!dialog) {
        ShowException(handle_, std::runtime_error("The square chooser cannot be opened"));
        return;
    }
    const std::optional<ChooserChoice> choice = dialog->RunModal();
    dialog.reset();
    if (!choice || !handle_ || !HaveGameFolder()) return;
    const std::string picture = photo->Path();
    const ChooserSquare square = choice->square;
    const bool dither = choice->dither;
    const int turns = choice->turns;
    auto written = std::make_shared<PortraitResult>();
    RunOffThread([picture, square, dither, turns,
                  written] { *written = WriteChosenPortraits(picture, square, dither, turns); },
                 [this, written] {
                     const bool made = FinishFaceFromSquare(handle_, *written, Image);
                     // After the job's own boxes: what was written where, and what was kept.
                     if (written->ok)
                         ShowNotice(handle_, MadeFromPhotoText(CurrentFolder(), *written, made));
                 });
}

void TForm1::ChoosePhoto() {
    if (busy_) return;
    const std::string picture = FormPhotoPicker() ? FormPhotoPicker()(handle_) : std::string();
    if (!picture.empty()) OpenPicture(picture);
}

void TForm1::SetPhotoPicker(PhotoPicker picker) {
    FormPhotoPicker() = picker ? std::move(picker) : PhotoPicker(OpenPictureDialog);
}

void TForm1::RunOffThread(std::function<void()> work, std::function<void()> done) {
    if (worker_.joinable()) worker_.join();
    SetBusy(true);
    whenDone_ = std::move(done);
    const HWND window = handle_;
    worker_ = std::thread([work = std::move(work), window] {
        // The work catches what it can report; anything else must not end the program from
        // this thread.
        try {
            work();
        } catch (...) {
        }
        ::PostMessageA(window, kWorkDoneMessage, 0, 0);
    });
}

void TForm1::SetBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    if (busy) {
        if (const HWND focus = ::GetFocus(); focus == button1_ || focus == button2_)
            focused_ = focus;
    }
    ::EnableWindow(button1_, !busy);
    ::EnableWindow(button2_, !busy);
    if (const HMENU menu = ::GetSystemMenu(handle_, FALSE))
        ::EnableMenuItem(menu, kFaceFromPhotoCommand,
                         MF_BYCOMMAND | (busy ? MF_GRAYED : MF_ENABLED));
    if (!busy && focused_ && ::GetActiveWindow() == handle_) ::SetFocus(focused_);
    // The pointer's shape changes at once, not at its next move.
    POINT pointer;
    ::GetCursorPos(&pointer);
    ::SetCursorPos(pointer.x, pointer.y);
}

app::ErrorDisplay ErrorDisplayOf(HWND owner) {
    return {owner, true};
}

void ShowException(HWND owner, const std::exception& error) {
    app::ShowError(ErrorDisplayOf(owner), error.what());
}

void DispatchFormMessage(HWND mainWindow, MSG& message) {
    const bool ours = mainWindow && ::IsWindow(mainWindow) &&
                      (message.hwnd == mainWindow || ::IsChild(mainWindow, message.hwnd));
    if (ours && (message.message == WM_KEYDOWN || message.message == WM_CHAR) &&
        (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE)) {
        // Enter clicks the button that has the focus, whichever it is; Esc closes nothing here
        // and runs nothing.
        const HWND focus = ::GetFocus();
        if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && focus &&
            ::IsChild(mainWindow, focus) && !(message.lParam & (1 << 30)))
            ::SendMessageA(focus, BM_CLICK, 0, 0);
        return;
    }
    if (ours && ::IsDialogMessageA(mainWindow, &message)) return;
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
}

int RunMessageLoop(HWND mainWindow) {
    MSG message;
    BOOL got;
    while ((got = ::GetMessageA(&message, nullptr, 0, 0)) != 0) {
        if (got == -1) return 1;
        DispatchFormMessage(mainWindow, message);
    }
    return static_cast<int>(message.wParam);
}

namespace {

// The box being shown on this thread: found as it is created, widened once the system has laid
// it out (in its WM_INITDIALOG), before it is shown.
struct BoxWidening {
    HHOOK hook;
    WNDPROC systemProc;
};
thread_local BoxWidening* currentWidening = nullptr;
constexpr const char* kWideningProp = "PomaroBoxWidening";

// The outer width a title bar needs for the whole caption in the caption font, beside the small
// icon and three buttons (window managers under Wine add minimise and maximise beside close).
int CaptionBarWidth(HWND box) {
    wchar_t caption[512] = {};
    const int length = ::GetWindowTextW(box, caption, 512);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (length <= 0 ||
        !::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return 0;
    LOGFONTW& captionFont = metrics.lfCaptionFont;
    captionFont.lfWeight = std::max<LONG>(captionFont.lfWeight, FW_BOLD);
    const HFONT font = ::CreateFontIndirectW(&captionFont);
    if (!font) return 0;
    const HDC dc = ::GetDC(box);
    const HGDIOBJ previous = ::SelectObject(dc, font);
    SIZE text{};
    TEXTMETRICW fontMetrics{};
    const bool measured =
        ::GetTextExtentPoint32W(dc, caption, length, &text) && ::GetTextMetricsW(dc, &fontMetrics);
    ::SelectObject(dc, previous);
    ::ReleaseDC(box, dc);
    ::DeleteObject(font);
    if (!measured) return 0;
    // A window manager draws the title in its own font, often a wider one: a third more for
    // the text, and an average character of room at each end, as title bars leave some.
    const int bar = text.cx * 4 / 3 + 2 * fontMetrics.tmAveCharWidth +
                    ::GetSystemMetrics(SM_CXSMICON) + 3 * ::GetSystemMetrics(SM_CXSIZE) +
                    2 * ::GetSystemMetrics(SM_CXEDGE);
    RECT frame{0, 0, bar, 0};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(box, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(box, GWL_EXSTYLE)));
    return frame.right - frame.left;
}

struct PartShift {
    HWND box;
    int by;
};

BOOL CALLBACK ShiftPart(HWND part, LPARAM data) {
    const auto& shift = *reinterpret_cast<const PartShift*>(data);
    if (::GetParent(part) != shift.box) return TRUE;
    RECT place;
    ::GetWindowRect(part, &place);
    ::MapWindowPoints(HWND_DESKTOP, shift.box, reinterpret_cast<POINT*>(&place), 2);
    ::SetWindowPos(part, nullptr, place.left + shift.by, place.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

// Widens a box narrower than its caption about its own centre (where the system put it), kept
// on its monitor's work area, with its text, icon and buttons moved along to stay centred.
void WidenForCaption(HWND box) {
    const int needed = CaptionBarWidth(box);
    RECT outer;
    if (needed <= 0 || !::GetWindowRect(box, &outer)) return;
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    if (width >= needed) return;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!::GetMonitorInfoW(::MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const RECT& work = monitor.rcWork;
    const int newWidth = std::min<int>(needed, work.right - work.left);
    if (newWidth <= width) return;
    int left = outer.left - (newWidth - width) / 2;
    left = std::max<int>(work.left, std::min<int>(left, work.right - newWidth));
    ::SetWindowPos(box, nullptr, left, outer.top, newWidth, height, SWP_NOZORDER | SWP_NOACTIVATE);
    PartShift shift{box, (newWidth - width) / 2};
    ::EnumChildWindows(box, ShiftPart, reinterpret_cast<LPARAM>(&shift));
}

// The box's window procedure until the system has laid the box out.
LRESULT CALLBACK WidenAfterLayout(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto* widening = static_cast<const BoxWidening*>(::GetPropA(box, kWideningProp));
    const WNDPROC systemProc = widening->systemProc;
    if (message == WM_INITDIALOG || message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(systemProc));
        ::RemovePropA(box, kWideningProp);
    }
    const LRESULT result = ::CallWindowProcW(systemProc, box, message, wParam, lParam);
    if (message == WM_INITDIALOG) WidenForCaption(box);
    return result;
}

// Finds the box as the first dialog this thread creates while the hook is in place.
LRESULT CALLBACK FindBoxOnCreate(int code, WPARAM wParam, LPARAM lParam) {
    BoxWidening* widening = currentWidening;
    const HHOOK hook = widening ? widening->hook : nullptr;
    if (code == HCBT_CREATEWND && hook) {
        const auto window = reinterpret_cast<HWND>(wParam);
        char className[16] = {};
        ::GetClassNameA(window, className, sizeof className);
        if (lstrcmpA(className, "#32770") == 0 && ::SetPropA(window, kWideningProp, widening)) {
            // Set before the swap: the box's next message may already come through it.
            widening->systemProc =
                reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_WNDPROC));
            if (!widening->systemProc ||
                !::SetWindowLongPtrW(window, GWLP_WNDPROC,
                                     reinterpret_cast<LONG_PTR>(WidenAfterLayout)))
                ::RemovePropA(window, kWideningProp); // left as the system made it
            ::UnhookWindowsHookEx(hook);
            widening->hook = nullptr;
        }
    }
    return ::CallNextHookEx(hook, code, wParam, lParam);
}

} // namespace

int PresentMessageBox(HWND owner, const char* body, const char* caption, unsigned style,
                      unsigned languageId) {
    // The system sizes a box for its body and buttons only, so a long caption gets cut; the
    // box is widened for its caption as it is made.
    BoxWidening widening{nullptr, nullptr};
    BoxWidening* const outer = currentWidening;
    currentWidening = &widening;
    widening.hook = ::SetWindowsHookExA(WH_CBT, FindBoxOnCreate, nullptr, ::GetCurrentThreadId());
    const int result = ::MessageBoxExA(owner, body, caption, style, static_cast<WORD>(languageId));
    if (widening.hook) ::UnhookWindowsHookEx(widening.hook);
    currentWidening = outer;
    return result;
}

} // namespace win32app
