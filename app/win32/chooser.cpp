// The square chooser's Win32 dialog: layout, drawing, and the mouse, wheel and keys handed to
// the chooser model.
// Before windows.h (through chooser.h), whose MB_ macros would garble the face pack's constants.
#include "facepack/facepack.h"
#include "platform/files.h"

#include "app/win32/chooser.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

namespace win32app {

namespace {

constexpr int kMargin = 10;
constexpr int kColumnWidth = 160;
constexpr int kButtonHeight = 25;
constexpr int kDitherId = 101;
constexpr int kCropId = 102;
// Posted to itself so that a burst of moves costs one preview, made once the moves are handled.
constexpr UINT kPreviewMessage = WM_APP + 1;

std::uint32_t Bgrx(int r, int g, int b) {
    return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(b);
}

constexpr UINT kRefinedMessage = WM_APP + 2;

std::vector<std::uint32_t> BgrxOf(const ShownPortrait& portrait) {
    std::vector<std::uint32_t> pixels(std::size_t(portrait.side) * portrait.side);
    for (std::size_t i = 0; i < pixels.size() && 3 * i + 2 < portrait.rgb.size(); ++i)
        pixels[i] = Bgrx(portrait.rgb[3 * i], portrait.rgb[3 * i + 1], portrait.rgb[3 * i + 2]);
    return pixels;
}

void DrawPixels(HDC dc, const RECT& place, const std::uint32_t* pixels, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Whole pixels, no smoothing: the portraits are shown as the game's pixels.
    ::SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchDIBits(dc, place.left, place.top, place.right - place.left, place.bottom - place.top,
                    0, 0, width, height, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
}

HWND MakeChild(HWND parent, const char* className, const char* text, DWORD style, int id,
               HFONT font) {
    const HWND child = ::CreateWindowExA(
        0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleA(nullptr), nullptr);
    if (child && font) ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

bool RegisterClasses(HINSTANCE instance, WNDPROC dialogProc, WNDPROC viewProc) {
    struct ClassOf {
        const char* name;
        WNDPROC proc;
        INT_PTR background; // a system colour + 1; 0: the window paints all of itself
    };
    for (const ClassOf& of : {ClassOf{kChooserClass, dialogProc, COLOR_BTNFACE + 1},
                              ClassOf{kPhotoViewClass, viewProc, 0}}) {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        if (::GetClassInfoExA(instance, of.name, &windowClass)) continue;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = of.proc;
        windowClass.hInstance = instance;
        windowClass.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(of.background);
        windowClass.lpszClassName = of.name;
        if (!::RegisterClassExA(&windowClass)) return false;
    }
    return true;
}

} // namespace

SquareChooserDialog::SquareChooserDialog(std::shared_ptr<PortraitPreview> photo)
    : photo_(std::move(photo)), drawn_(photo_->Photo()),
      model_(photo_->FullWidth(), photo_->FullHeight()) {}

SquareChooserDialog* SquareChooserDialog::Create(HWND owner, std::shared_ptr<PortraitPreview> photo,
                                                 const std::string& folder) {
    const HINSTANCE instance = ::GetModuleHandleA(nullptr);
    if (!photo || photo->FullWidth() < 1 || photo->FullHeight() < 1 || !photo->Photo() ||
        !RegisterClasses(instance, DialogProc, ViewProc))
        return nullptr;
    const std::string pictureName = platform::NameOf(platform::PathOf(photo->Path()).filename());
    auto* dialog = new SquareChooserDialog(std::move(photo));
    dialog->owner_ = owner;
    constexpr DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT frame{0, 0, kChooserClientWidth, kChooserClientHeight};
    ::AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const int left = std::max(0, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2);
    const int top = std::max(0, (::GetSystemMetrics(SM_CYSCREEN) - height) / 2);
    const std::string caption = std::string(::kChooserCaption) + " - " + pictureName;
    if (!::CreateWindowExA(WS_EX_DLGMODALFRAME, kChooserClass, caption.c_str(), style, left, top,
                           width, height, owner, nullptr, instance, dialog)) {
        delete dialog;
        return nullptr;
    }
    // The dialog font of the main window's time.
    dialog->font_ = ::CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                  DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
    const HWND window = dialog->handle_;
    const HFONT font = dialog->font_;
    // In tab order: the photo (arrows and + - go to it), Dither, the numbers, the buttons.
    dialog->view_ =
        ::CreateWindowExA(WS_EX_CLIENTEDGE, kPhotoViewClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                          0, 0, 10, 10, window, nullptr, instance, dialog);
    dialog->heading_ = MakeChild(window, "STATIC", kChooserPreviewHeading, SS_LEFT, -1, font);
    dialog->dither_ = MakeChild(window, "BUTTON", kChooserDitherLabel, BS_AUTOCHECKBOX | WS_TABSTOP,
                                kDitherId, font);
    ::SendMessageA(dialog->dither_, BM_SETCHECK, BST_CHECKED, 0);
    dialog->cropLabel_ = MakeChild(window, "STATIC", kChooserSquareLabel, SS_LEFT, -1, font);
    dialog->crop_ = MakeChild(window, "EDIT", "",
                              ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kCropId, font);
    dialog->folder_ =
        MakeChild(window, "STATIC", ::FolderLine(folder).c_str(), SS_LEFT | SS_NOPREFIX, -1, font);
    dialog->make_ =
        MakeChild(window, "BUTTON", kChooserMakeLabel, BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, font);
    dialog->cancel_ = MakeChild(window, "BUTTON", kChooserCancelLabel, BS_PUSHBUTTON | WS_TABSTOP,
                                IDCANCEL, font);
    if (!dialog->view_ || !dialog->dither_ || !dialog->crop_ || !dialog->make_ ||
        !dialog->cancel_) {
        delete dialog;
        return nullptr;
    }
    dialog->Layout();
    dialog->SquareChanged();
    dialog->UpdatePreviews();
    return dialog;
}

SquareChooserDialog::~SquareChooserDialog() {
    if (refiner_.joinable()) refiner_.join();
    if (handle_) {
        ::SetWindowLongPtrA(handle_, GWLP_USERDATA, 0);
        if (view_) ::SetWindowLongPtrA(view_, GWLP_USERDATA, 0);
        ::DestroyWindow(handle_);
    }
    if (font_) ::DeleteObject(font_);
}

RECT SquareChooserDialog::PreviewPlace(int which) const {
    RECT client;
    ::GetClientRect(handle_, &client);
    const int left = client.right - kMargin - kColumnWidth + (kColumnWidth - kPreviewSide) / 2;
    const int top = kMargin + 20 + which * (kPreviewSide + 10);
    return {left, top, left + kPreviewSide, top + kPreviewSide};
}

void SquareChooserDialog::Layout() {
    RECT client;
    ::GetClientRect(handle_, &client);
    const int width = client.right, height = client.bottom;
    const int column = width - kMargin - kColumnWidth;
    const int bottom = height - kMargin - kButtonHeight; // the buttons' top
    auto place = [](HWND child, int left, int top, int w, int h) {
        ::SetWindowPos(child, nullptr, left, top, std::max(w, 1), std::max(h, 1),
                       SWP_NOZORDER | SWP_NOACTIVATE);
    };
    place(view_, kMargin, kMargin, column - 2 * kMargin, bottom - 2 * kMargin - 34);
    place(heading_, column, kMargin, kColumnWidth, 16);
    const int below = PreviewPlace(1).bottom + 12;
    place(dither_, column, below, kColumnWidth, 20);
    place(cropLabel_, column, below + 30, kColumnWidth, 16);
    place(crop_, column, below + 48, kColumnWidth, 22);
    place(folder_, kMargin, bottom - 34, column - 2 * kMargin, 30);
    place(cancel_, width - kMargin - 80, bottom, 80, kButtonHeight);
    place(make_, width - kMargin - 80 - 8 - 110, bottom, 110, kButtonHeight);
    RECT view;
    ::GetClientRect(view_, &view);
    model_.SetView(view.right, view.bottom);
    RebuildPhoto();
    ::InvalidateRect(handle_, nullptr, TRUE);
    ::InvalidateRect(view_, nullptr, FALSE);
}

// The fitted photo at its drawn size, by area averaging (nearest pixel when enlarged), over
// white where it is transparent, and a dimmed copy for outside the square.
void SquareChooserDialog::RebuildPhoto() {
    const ChooserRect& fitted = model_.PictureRect();
    const int w = std::max(1, static_cast<int>(std::lround(fitted.width)));
    const int h = std::max(1, static_cast<int>(std::lround(fitted.height)));
    const std::shared_ptr<const RgbaPicture> finest = photo_->Photo();
    if (w == photoWidth_ && h == photoHeight_ && !bright_.empty() && finest == drawn_) return;
    drawn_ = finest;
    const RgbaPicture& picture = *drawn_;
    photoWidth_ = w;
    photoHeight_ = h;
    bright_.assign(std::size_t(w) * h, 0);
    dim_.assign(bright_.size(), 0);
    const int sw = picture.width, sh = picture.height;
    for (int y = 0; y < h; ++y) {
        const int y0 = static_cast<int>(std::int64_t{y} * sh / h);
        const int y1 = std::max(y0 + 1, static_cast<int>(std::int64_t{y + 1} * sh / h));
        for (int x = 0; x < w; ++x) {
            const int x0 = static_cast<int>(std::int64_t{x} * sw / w);
            const int x1 = std::max(x0 + 1, static_cast<int>(std::int64_t{x + 1} * sw / w));
            std::uint64_t sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const std::uint8_t* p = &picture.rgba[(std::size_t(sy) * sw + x0) * 4];
                for (int sx = x0; sx < x1; ++sx, p += 4)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += (p[c] * p[3] + 255u * (255u - p[3])) / 255u;
            }
            const std::uint64_t count = std::uint64_t(y1 - y0) * (x1 - x0);
            const int r = int(sum[0] / count), g = int(sum[1] / count), b = int(sum[2] / count);
            bright_[std::size_t(y) * w + x] = Bgrx(r, g, b);
            dim_[std::size_t(y) * w + x] = Bgrx(r * 2 / 5, g * 2 / 5, b * 2 / 5);
        }
    }
}

void SquareChooserDialog::SquareChanged() {
    ::SetWindowTextA(crop_, CropText(model_.Square()).c_str());
    ::InvalidateRect(view_, nullptr, FALSE);
    if (!previewsPending_) {
        previewsPending_ = true;
        ::PostMessageA(handle_, kPreviewMessage, 0, 0);
    }
}

// Both portraits as making the face would write them for this square; when that needs a
// finer decode of a large photo, it is made off the UI thread and the portraits drawn again.
void SquareChooserDialog::UpdatePreviews() {
    previewsPending_ = false;
    const bool dither = ::SendMessageA(dither_, BM_GETCHECK, 0, 0) == BST_CHECKED;
    shown_ = photo_->Render(model_.Square(), dither);
    for (int which = 0; which < 2; ++which) {
        const RECT place = PreviewPlace(which);
        ::InvalidateRect(handle_, &place, FALSE);
    }
    const int side = model_.Square().side;
    if (shown_.exact || refining_ || !photo_->NeedsRefine(side)) return;
    if (refiner_.joinable()) refiner_.join();
    refining_ = true;
    refiner_ = std::thread([photo = photo_, side, window = handle_] {
        std::string error;
        photo->Refine(side, error);
        ::PostMessageA(window, kRefinedMessage, 0, 0);
    });
}

void SquareChooserDialog::RefineWhenDone() {
    if (refiner_.joinable()) refiner_.join();
    refining_ = false;
    RebuildPhoto();
    ::InvalidateRect(view_, nullptr, FALSE);
    UpdatePreviews();
}

void SquareChooserDialog::PaintPreviews(HDC dc) {
    const int sides[2] = {PORTRAITS[0].size, PORTRAITS[1].size};
    for (int which = 0; which < 2; ++which) {
        const RECT place = PreviewPlace(which);
        RECT frame = place;
        ::InflateRect(&frame, 1, 1);
        ::FrameRect(dc, &frame, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        const ShownPortrait& portrait = which == 0 ? shown_.large : shown_.small;
        const std::vector<std::uint32_t> pixels = BgrxOf(portrait);
        if (portrait.side == sides[which] && !pixels.empty())
            DrawPixels(dc, place, pixels.data(), portrait.side, portrait.side);
    }
}

void SquareChooserDialog::PaintView(HDC target) {
    RECT client;
    ::GetClientRect(view_, &client);
    // Drawn off screen first so that a drag does not flicker.
    const HDC dc = ::CreateCompatibleDC(target);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(target, std::max<LONG>(client.right, 1),
                                                    std::max<LONG>(client.bottom, 1));
    const HGDIOBJ previous = ::SelectObject(dc, bitmap);
    ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(DKGRAY_BRUSH)));
    const ChooserRect& fitted = model_.PictureRect();
    const RECT photo{static_cast<LONG>(std::lround(fitted.left)),
                     static_cast<LONG>(std::lround(fitted.top)),
                     static_cast<LONG>(std::lround(fitted.left)) + photoWidth_,
                     static_cast<LONG>(std::lround(fitted.top)) + photoHeight_};
    DrawPixels(dc, photo, dim_.data(), photoWidth_, photoHeight_);
    // The square in the bright photo, clipped to the photo.
    const ChooserRect s = model_.SquareInView();
    RECT square{static_cast<LONG>(std::lround(s.left)), static_cast<LONG>(std::lround(s.top)),
                static_cast<LONG>(std::lround(s.left + s.width)),
                static_cast<LONG>(std::lround(s.top + s.height))};
    RECT lit;
    if (::IntersectRect(&lit, &square, &photo)) {
        const HRGN clip = ::CreateRectRgnIndirect(&lit);
        ::SelectClipRgn(dc, clip);
        DrawPixels(dc, photo, bright_.data(), photoWidth_, photoHeight_);
        ::SelectClipRgn(dc, nullptr);
        ::DeleteObject(clip);
    }
    // Its edge, white inside black, and a handle at each corner.
    RECT edge = square;
    ::FrameRect(dc, &edge, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::InflateRect(&edge, -1, -1);
    ::FrameRect(dc, &edge, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    for (const POINT corner :
         {POINT{square.left, square.top}, POINT{square.right, square.top},
          POINT{square.left, square.bottom}, POINT{square.right, square.bottom}}) {
        RECT handle{corner.x - 4, corner.y - 4, corner.x + 4, corner.y + 4};
        ::FillRect(dc, &handle, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        ::FrameRect(dc, &handle, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    }
    if (::GetFocus() == view_) {
        RECT focus = client;
        ::InflateRect(&focus, -1, -1);
        ::DrawFocusRect(dc, &focus);
    }
    ::BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    ::SelectObject(dc, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
}

LRESULT CALLBACK SquareChooserDialog::DialogProc(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* dialog = static_cast<SquareChooserDialog*>(
            reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        dialog->handle_ = window;
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(dialog));
    }
    auto* dialog =
        reinterpret_cast<SquareChooserDialog*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!dialog) return ::DefWindowProcA(window, message, wParam, lParam);
    return dialog->OnDialogMessage(message, wParam, lParam);
}

LRESULT CALLBACK SquareChooserDialog::ViewProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* dialog = static_cast<SquareChooserDialog*>(
            reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(dialog));
    }
    auto* dialog =
        reinterpret_cast<SquareChooserDialog*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!dialog || !dialog->view_) return ::DefWindowProcA(window, message, wParam, lParam);
    return dialog->OnViewMessage(message, wParam, lParam);
}

LRESULT SquareChooserDialog::OnDialogMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        if (view_) Layout();
        return 0;
    case WM_GETMINMAXINFO: {
        // Room for the column beside the photo: both portraits, Dither, the numbers, the buttons.
        RECT frame{0, 0, 520, 450};
        ::AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_DLGMODALFRAME);
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = ::BeginPaint(handle_, &paint);
        PaintPreviews(dc);
        ::EndPaint(handle_, &paint);
        return 0;
    }
    case kPreviewMessage:
        if (previewsPending_) UpdatePreviews();
        return 0;
    case kRefinedMessage:
        RefineWhenDone();
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            End(true);
            return 0;
        case IDCANCEL:
            End(false);
            return 0;
        case kDitherId:
            if (HIWORD(wParam) == BN_CLICKED) UpdatePreviews();
            return 0;
        }
        break;
    case WM_CLOSE:
        End(false);
        return 0;
    }
    return ::DefWindowProcA(handle_, message, wParam, lParam);
}

LRESULT SquareChooserDialog::OnViewMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const ChooserPoint at{static_cast<double>(GET_X_LPARAM(lParam)),
                          static_cast<double>(GET_Y_LPARAM(lParam))};
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = ::BeginPaint(view_, &paint);
        PaintView(dc);
        ::EndPaint(view_, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        ::InvalidateRect(view_, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
        ::SetFocus(view_);
        if (model_.Press(at) != ChooserGrip::None) ::SetCapture(view_);
        return 0;
    case WM_MOUSEMOVE:
        if (model_.Dragging() && model_.DragTo(at)) SquareChanged();
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (model_.Dragging()) {
            model_.Release();
            if (message == WM_LBUTTONUP) ::ReleaseCapture();
        }
        return 0;
    case WM_SETCURSOR: {
        POINT pointer;
        ::GetCursorPos(&pointer);
        ::ScreenToClient(view_, &pointer);
        const ChooserGrip grip = model_.GripAt({double(pointer.x), double(pointer.y)});
        const char* shape = grip == ChooserGrip::Move ? IDC_SIZEALL
                            : grip == ChooserGrip::TopLeft || grip == ChooserGrip::BottomRight
                                ? IDC_SIZENWSE
                            : grip == ChooserGrip::None ? IDC_ARROW
                                                        : IDC_SIZENESW;
        ::SetCursor(::LoadCursorA(nullptr, shape));
        return TRUE;
    }
    case WM_MOUSEWHEEL: {
        // The wheel's point comes in screen coordinates.
        POINT pointer{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ScreenToClient(view_, &pointer);
        const double steps = GET_WHEEL_DELTA_WPARAM(wParam) / double(WHEEL_DELTA);
        if (model_.Wheel({double(pointer.x), double(pointer.y)}, steps)) SquareChanged();
        return 0;
    }
    case WM_KEYDOWN: {
        const bool shift = ::GetKeyState(VK_SHIFT) < 0;
        std::optional<ChooserKey> key;
        switch (wParam) {
        case VK_LEFT:
            key = ChooserKey::Left;
            break;
        case VK_RIGHT:
            key = ChooserKey::Right;
            break;
        case VK_UP:
            key = ChooserKey::Up;
            break;
        case VK_DOWN:
            key = ChooserKey::Down;
            break;
        case VK_ADD:
        case VK_OEM_PLUS:
            key = ChooserKey::Grow;
            break;
        case VK_SUBTRACT:
        case VK_OEM_MINUS:
            key = ChooserKey::Shrink;
            break;
        }
        // "+" on most keyboards is Shift with "=": that Shift means the key, not ten times.
        const bool signKey = wParam == VK_OEM_PLUS || wParam == VK_OEM_MINUS;
        if (key && model_.Key(*key, shift && !signKey)) SquareChanged();
        return 0;
    }
    }
    return ::DefWindowProcA(view_, message, wParam, lParam);
}

void SquareChooserDialog::End(bool make) {
    if (ended_) return;
    ended_ = true;
    if (make)
        choice_ = ChooserChoice{model_.Square(),
                                ::SendMessageA(dither_, BM_GETCHECK, 0, 0) == BST_CHECKED};
    // The owner takes input again before this window goes, so that it is activated, not
    // another program's window.
    if (owner_) ::EnableWindow(owner_, TRUE);
    ::ShowWindow(handle_, SW_HIDE);
}

std::optional<ChooserChoice> SquareChooserDialog::RunModal() {
    if (owner_) ::EnableWindow(owner_, FALSE);
    ::ShowWindow(handle_, SW_SHOWNORMAL);
    ::SetForegroundWindow(handle_);
    ::SetFocus(view_);
    MSG message;
    while (!ended_) {
        const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) {
            // The program is ending: the loop outside ends it.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            End(false);
            break;
        }
        if (got == -1) {
            End(false);
            break;
        }
        if (::IsDialogMessageA(handle_, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    if (owner_) {
        ::EnableWindow(owner_, TRUE);
        ::SetActiveWindow(owner_);
    }
    return choice_;
}

} // namespace win32app
