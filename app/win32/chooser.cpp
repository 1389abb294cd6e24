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

// Layout distances in the dialog's client pixels; kColumnWidth is the right-hand column that holds
// both previews and the controls under them.
constexpr int kMargin = 10;
constexpr int kColumnWidth = 160;
constexpr int kButtonHeight = 25;
// Control IDs as they come back in LOWORD(wParam) of WM_COMMAND; they are kept apart from IDOK and
// IDCANCEL, which the Make and Cancel buttons use.
constexpr int kDitherId = 101;
constexpr int kCropId = 102;
constexpr int kFaceId = 103;
// Posted by a face search when it has its answer (wParam: the search).
constexpr UINT kFacesMessage = WM_APP + 3;
// Posted to itself so that a burst of moves costs one preview, made once the moves are handled.
constexpr UINT kPreviewMessage = WM_APP + 1;

// Packs a colour as 0x00RRGGBB, which a 32-bit BI_RGB DIB reads on little-endian Windows as the
// bytes B, G, R, 0; e.g. Bgrx(255, 128, 0) is 0x00FF8000. Each channel is shifted but not masked,
// so it expects 0..255.
std::uint32_t Bgrx(int r, int g, int b) {
    return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(b);
}

// Posted by the refiner thread when its decode ends; wParam is 1 when Refine succeeded and 0 when
// it failed.
constexpr UINT kRefinedMessage = WM_APP + 2;

// Turns a portrait's packed RGB bytes into side*side DIB pixels. A side of 70 gives 4900 pixels
// read from 14700 bytes; if rgb is shorter, the pixels past its end stay 0 (black), and a side of
// 0 gives an empty vector.
std::vector<std::uint32_t> BgrxOf(const ShownPortrait& portrait) {
    std::vector<std::uint32_t> pixels(std::size_t(portrait.side) * portrait.side);
    for (std::size_t i = 0; i < pixels.size() && 3 * i + 2 < portrait.rgb.size(); ++i)
        pixels[i] = Bgrx(portrait.rgb[3 * i], portrait.rgb[3 * i + 1], portrait.rgb[3 * i + 2]);
    return pixels;
}

// Stretches a width x height pixel block into place. The negative biHeight makes row 0 the top
// row, matching the order BgrxOf and the canvas produce.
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

// Children start at a 10 x 10 placeholder; Layout gives them their real places. The id travels in
// the HMENU slot, as Win32 does for child windows; statics pass -1 because nothing looks them up.
HWND MakeChild(HWND parent, const char* className, const char* text, DWORD style, int id,
               HFONT font) {
    const HWND child = ::CreateWindowExA(
        0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleA(nullptr), nullptr);
    // FALSE: no redraw now, because Layout invalidates the whole dialog afterwards.
    if (child && font) ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

// Registers the dialog and photo-view classes once per process: a class already known to
// GetClassInfoExA is skipped, so a second dialog reuses it. Returns false as soon as a
// registration fails.
bool RegisterClasses(HINSTANCE instance, WNDPROC dialogProc, WNDPROC viewProc) {
    struct ClassOf {
        const char* name;
        WNDPROC proc;
        INT_PTR background; // a system colour + 1; 0: the window paints all of itself
    };
    // The dialog takes the button-face background; the view takes none because PaintView covers
    // its whole client area and WM_ERASEBKGND is swallowed.
    for (const ClassOf& of : {ClassOf{kChooserClass, dialogProc, COLOR_BTNFACE + 1},
                              ClassOf{kPhotoViewClass, viewProc, 0}}) {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        if (::GetClassInfoExA(instance, of.name, &windowClass)) continue;
        // CS_DBLCLKS is what makes the view receive WM_LBUTTONDBLCLK; the redraw styles repaint
        // everything when the size changes.
        windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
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

// model_ is built from the photo's full-size width and height. It depends on photo_ already
// holding the moved pointer, which the header's member order (photo_ before model_) guarantees.
SquareChooserDialog::SquareChooserDialog(std::shared_ptr<PortraitPreview> photo)
    : photo_(std::move(photo)), model_(photo_->FullWidth(), photo_->FullHeight()) {}

// Keys not listed map to Other; RunModal relies on that to decide which keys it forwards to the
// photo view.
ChooserKeyCode ChooserKeyOf(WPARAM virtualKey) {
    switch (virtualKey) {
    case VK_LEFT:
        return ChooserKeyCode::Left;
    case VK_RIGHT:
        return ChooserKeyCode::Right;
    case VK_UP:
        return ChooserKeyCode::Up;
    case VK_DOWN:
        return ChooserKeyCode::Down;
    case VK_OEM_PLUS: // "=" and, with Shift, "+"
        return ChooserKeyCode::Plus;
    case VK_OEM_MINUS:
        return ChooserKeyCode::Minus;
    case VK_ADD:
        return ChooserKeyCode::KeypadPlus;
    case VK_SUBTRACT:
        return ChooserKeyCode::KeypadMinus;
    case VK_TAB:
        return ChooserKeyCode::Tab;
    case 'Z':
        return ChooserKeyCode::Zoom;
    case 'R':
        return ChooserKeyCode::Turn;
    default:
        return ChooserKeyCode::Other;
    }
}

// Validates the photo, registers the classes, then builds the window. handle_ is set inside
// CreateWindowExA by WM_NCCREATE, so it is valid once that call returns. The children are created
// in tab order, and any failure deletes the half-built dialog and returns null.
SquareChooserDialog* SquareChooserDialog::Create(HWND owner, std::shared_ptr<PortraitPreview> photo,
                                                 const std::string& folder) {
    const HINSTANCE instance = ::GetModuleHandleA(nullptr);
    // A null photo, an empty size or a missing decoded image would leave nothing to show or crop,
    // so no dialog is made.
    if (!photo || photo->FullWidth() < 1 || photo->FullHeight() < 1 || !photo->Photo() ||
        !RegisterClasses(instance, DialogProc, ViewProc))
        return nullptr;
    // Taken before photo is moved into the dialog, while the local pointer is still usable.
    const std::string pictureName = platform::NameOf(platform::PathOf(photo->Path()).filename());
    auto* dialog = new SquareChooserDialog(std::move(photo));
    dialog->owner_ = owner;
    constexpr DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT frame{0, 0, kChooserClientWidth, kChooserClientHeight};
    ::AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    // Centred on the primary screen and clamped at 0, so a window larger than the screen keeps its
    // title bar reachable. For example, with width 776 on an 800-pixel screen, left is 12.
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
    dialog->faceLine_ = MakeChild(window, "STATIC", "", SS_LEFT | SS_NOPREFIX, -1, font);
    dialog->faceButton_ = MakeChild(window, "BUTTON", kChooserNextFaceLabel,
                                    BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, kFaceId, font);
    // Only these five are required. A failure here deletes the dialog, and its destructor destroys
    // the window it already made.
    if (!dialog->view_ || !dialog->dither_ || !dialog->crop_ || !dialog->make_ ||
        !dialog->cancel_) {
        delete dialog;
        return nullptr;
    }
    // Order matters. Layout tells the model the view's size first; SquareChanged fills the numbers
    // and queues a preview; UpdatePreviews renders now, so the first paint has portraits and the
    // queued message finds nothing pending; FindFaces then starts the first search.
    dialog->Layout();
    dialog->SquareChanged();
    dialog->UpdatePreviews();
    dialog->FindFaces();
    return dialog;
}

// Threads are joined before anything else, which may wait for a running search or refine to
// finish. User data is cleared before DestroyWindow so that the messages destruction sends fall
// through to DefWindowProc rather than reaching this object.
SquareChooserDialog::~SquareChooserDialog() {
    if (refiner_.joinable()) refiner_.join();
    for (std::thread& search : searches_)
        if (search.joinable()) search.join();
    if (handle_) {
        ::SetWindowLongPtrA(handle_, GWLP_USERDATA, 0);
        if (view_) ::SetWindowLongPtrA(view_, GWLP_USERDATA, 0);
        ::DestroyWindow(handle_);
    }
    if (font_) ::DeleteObject(font_);
}

// Centres a kPreviewSide square in the right-hand column, with which 0 (large) on top and which 1
// below. With a 760-wide client, left = 760 - 10 - 160 + 10 = 600; tops are 30 and 180, and the
// second ends at 320.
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
    // The view fills the left-hand area above the folder line. With a 760 x 520 client, column is
    // 590 and bottom is 485, so the view is 570 x 431 and the folder line sits at 451–481, just
    // above the buttons.
    place(view_, kMargin, kMargin, column - 2 * kMargin, bottom - 2 * kMargin - 34);
    place(heading_, column, kMargin, kColumnWidth, 16);
    // The controls stack below the lower preview, so they follow it when the client height
    // changes; with the sizes above, below is 332.
    const int below = PreviewPlace(1).bottom + 12;
    place(dither_, column, below, kColumnWidth, 20);
    place(cropLabel_, column, below + 30, kColumnWidth, 16);
    place(crop_, column, below + 48, kColumnWidth, 22);
    place(faceLine_, column, below + 78, kColumnWidth, 30);
    place(faceButton_, column, below + 110, 90, 23);
    place(folder_, kMargin, bottom - 34, column - 2 * kMargin, 30);
    place(cancel_, width - kMargin - 80, bottom, 80, kButtonHeight);
    // Make sits 8 pixels to the left of Cancel, both anchored to the right-hand edge.
    place(make_, width - kMargin - 80 - 8 - 110, bottom, 110, kButtonHeight);
    RECT view;
    ::GetClientRect(view_, &view);
    // The model takes the view's new client size (read after it was moved) and the corner reach,
    // so its fitting and hit testing match what is drawn.
    model_.SetView(view.right, view.bottom, static_cast<int>(SquareChooser::kCornerReach));
    ::InvalidateRect(handle_, nullptr, TRUE);
    ::InvalidateRect(view_, nullptr, FALSE);
}

// The next-face button is enabled only if stepping can lead somewhere: more than one face, or a
// single face that is not chosen yet. One face that is already chosen leaves it disabled.
void SquareChooserDialog::ShowFaceLine() {
    ::SetWindowTextA(faceLine_, model_.FaceLine().c_str());
    const std::size_t faces = model_.Faces().size();
    ::EnableWindow(faceButton_, faces > 1 || (faces == 1 && !model_.ChosenFace()));
}

// The faces of the photo as it is turned now, looked for beside the window: it shows the
// photo at once and the square moves to the face when it is found.
void SquareChooserDialog::FindFaces() {
    // Each search gets the next number in search_. Its answer is shared with the thread, which
    // copies photo_ and the current turns, so a later turn does not change what it searches.
    // Threads and answers accumulate until the destructor joins them.
    auto answer = std::make_shared<FaceSearch>();
    answer->search = ++search_;
    answers_.push_back(answer);
    searches_.emplace_back([photo = photo_, turns = photo_->Turns(), answer, window = handle_] {
        // found is written before the post, and the UI thread reads it only after handling the
        // message, so no lock is needed.
        answer->found = FindFacesToChoose(*photo, turns);
        ::PostMessageA(window, kFacesMessage, static_cast<WPARAM>(answer->search), 0);
    });
    ShowFaceLine();
}

void SquareChooserDialog::FacesFound(int search) {
    // A turn meanwhile asked for another search: only the latest answer counts.
    if (search != search_) return;
    // Finds the answer whose number matches among every answer kept so far.
    for (const auto& answer : answers_)
        if (answer->search == search) model_.SetFaces(answer->found);
    SquareChanged();
}

// The photo is turned first, then the model is given the turned picture's size; a new face search
// follows, because faces from the old orientation no longer apply.
void SquareChooserDialog::Turn(int quarter) {
    photo_->SetTurns(photo_->Turns() + quarter);
    model_.SetPicture(photo_->FullWidth(), photo_->FullHeight());
    FindFaces();
    SquareChanged();
}

// Square updates the numbers and previews, View only repaints the photo, and the turn outcomes
// rotate by a quarter; every other outcome, Ignored included, does nothing here.
void SquareChooserDialog::Act(ChooserOutcome outcome) {
    switch (outcome) {
    case ChooserOutcome::Square:
        SquareChanged();
        break;
    case ChooserOutcome::View:
        ::InvalidateRect(view_, nullptr, FALSE);
        break;
    case ChooserOutcome::TurnRight:
        Turn(1);
        break;
    case ChooserOutcome::TurnLeft:
        Turn(-1);
        break;
    default:
        break;
    }
}

// The numbers and the view update at once, but the portraits are queued. Several moves that arrive
// before kPreviewMessage is handled set previewsPending_ once and cost a single Render.
void SquareChooserDialog::SquareChanged() {
    ::SetWindowTextA(crop_, CropText(model_.Square()).c_str());
    ShowFaceLine();
    ::InvalidateRect(view_, nullptr, FALSE);
    if (!previewsPending_) {
        previewsPending_ = true;
        ::PostMessageA(handle_, kPreviewMessage, 0, 0);
    }
}

// Both portraits as making the face would write them for this square; when that needs a
// finer decode of a large photo, it is made off the UI thread and the portraits drawn again.
void SquareChooserDialog::UpdatePreviews() {
    // Cleared first so that the next change queues another preview.
    previewsPending_ = false;
    const bool dither = ::SendMessageA(dither_, BM_GETCHECK, 0, 0) == BST_CHECKED;
    shown_ = photo_->Render(model_.Square(), dither);
    for (int which = 0; which < 2; ++which) {
        const RECT place = PreviewPlace(which);
        ::InvalidateRect(handle_, &place, FALSE);
    }
    const int side = model_.Square().side;
    // No refine when the render is already exact, or when refine_ declines for this side given
    // whether the photo needs one.
    if (shown_.exact || !refine_.ShouldStart(side, photo_->NeedsRefine(side))) return;
    // A joinable std::thread must be joined before it is assigned again, or std::terminate runs;
    // this may wait for an earlier refine.
    if (refiner_.joinable()) refiner_.join();
    refine_.Started(side);
    refiner_ = std::thread([photo = photo_, side, window = handle_] {
        std::string error;
        // The error text stays in the thread; only success or failure crosses, as 1 or 0 in
        // wParam.
        const bool ok = photo->Refine(side, error);
        ::PostMessageA(window, kRefinedMessage, ok, 0);
    });
}

// The thread has already posted, so the join ends promptly. The view is repainted with the
// possibly finer photo, and the previews render again, which may start another refine if the
// square's side has changed meanwhile.
void SquareChooserDialog::RefineWhenDone(bool ok) {
    if (refiner_.joinable()) refiner_.join();
    refine_.Finished(ok);
    ::InvalidateRect(view_, nullptr, FALSE);
    UpdatePreviews();
}

// Each preview gets a 1-pixel black frame outside its place. Pixels are drawn only when the
// rendered side equals the game's portrait size, stretched to kPreviewSide; otherwise only the
// frame shows.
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
    // The bitmap is at least 1 x 1, because a zero-sized client (when minimised) would make the
    // bitmap creation fail.
    const HBITMAP bitmap = ::CreateCompatibleBitmap(target, std::max<LONG>(client.right, 1),
                                                    std::max<LONG>(client.bottom, 1));
    const HGDIOBJ previous = ::SelectObject(dc, bitmap);
    // The model's picture of the view: the photo fitted, dimmed outside the square.
    const std::vector<std::uint32_t>& pixels = canvas_.Paint(photo_->Photo(), model_);
    if (canvas_.Width() > 0 && canvas_.Height() > 0)
        DrawPixels(dc, RECT{0, 0, canvas_.Width(), canvas_.Height()}, pixels.data(),
                   canvas_.Width(), canvas_.Height());
    // The model's square in view coordinates, rounded to whole pixels for GDI.
    const ChooserRect s = model_.SquareInView();
    RECT square{static_cast<LONG>(std::lround(s.left)), static_cast<LONG>(std::lround(s.top)),
                static_cast<LONG>(std::lround(s.left + s.width)),
                static_cast<LONG>(std::lround(s.top + s.height))};
    // Its edge, white inside black, and a handle at each corner.
    RECT edge = square;
    ::FrameRect(dc, &edge, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::InflateRect(&edge, -1, -1);
    ::FrameRect(dc, &edge, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    // As large as the model allows: never over the inside of a small square.
    const LONG half = static_cast<LONG>(model_.HandleSide() / 2);
    // One handle at each of the four corners. A HandleSide under 2 gives a half of 0, and then no
    // handles are drawn; for example, 7 gives half 3 and a 6 x 6 handle centred on the corner.
    for (const POINT corner :
         {POINT{square.left, square.top}, POINT{square.right, square.top},
          POINT{square.left, square.bottom}, POINT{square.right, square.bottom}}) {
        if (half < 1) break;
        RECT handle{corner.x - half, corner.y - half, corner.x + half, corner.y + half};
        ::FillRect(dc, &handle, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        ::FrameRect(dc, &handle, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    }
    // The focus rectangle shows only while the view has the focus; WM_SETFOCUS and WM_KILLFOCUS
    // repaint so it appears and disappears.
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

// Binds the object to the window at WM_NCCREATE, the first message that carries lpCreateParams.
// WM_GETMINMAXINFO arrives before it and goes to DefWindowProc, so the minimum size applies only
// to later sizing.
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

// The view does not set view_; that happens only when CreateWindowExA returns. Until then the
// !dialog->view_ check sends its messages to DefWindowProc.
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
        // WM_SIZE also arrives while the dialog window is being created, before the children
        // exist, hence the view_ check.
        if (view_) Layout();
        return 0;
    case WM_GETMINMAXINFO: {
        // Room for the column beside the photo: both portraits, Dither, the numbers, the buttons.
        RECT frame{0, 0, 520, 450};
        ::AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_DLGMODALFRAME);
        // Only the minimum tracking size is changed; the maximum stays as the system set it.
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
    // The posted message may find nothing pending when UpdatePreviews has already run, for example
    // from Create or a Dither click.
    case kPreviewMessage:
        if (previewsPending_) UpdatePreviews();
        return 0;
    case kRefinedMessage:
        RefineWhenDone(wParam != 0);
        return 0;
    case kFacesMessage:
        FacesFound(static_cast<int>(wParam));
        return 0;
    // IsDialogMessage in RunModal turns Enter into IDOK (the default button) and Esc into
    // IDCANCEL, so both arrive here as well as button clicks.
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
        case kFaceId:
            // StepFace returns whether the square moved to another face.
            if (HIWORD(wParam) == BN_CLICKED && model_.StepFace(1)) SquareChanged();
            return 0;
        }
        break;
    // The close box ends without a choice; the window is only hidden, and the destructor destroys
    // it.
    case WM_CLOSE:
        End(false);
        return 0;
    }
    return ::DefWindowProcA(handle_, message, wParam, lParam);
}

// at is meaningful only for mouse messages that carry client coordinates; the wheel and
// WM_SETCURSOR work out their own point.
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
    // Returning 1 skips erasing, since PaintView covers everything; an erase would flash the
    // background.
    case WM_ERASEBKGND:
        return 1;
    case WM_GETDLGCODE:
        // Tab is the view's while there are faces to step through.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (model_.Faces().empty() ? 0 : DLGC_WANTTAB);
    case WM_LBUTTONDBLCLK:
        Act(model_.DoubleClick(at));
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        ::InvalidateRect(view_, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
        ::SetFocus(view_);
        // The mouse is captured only when the press hits a grip, so a drag keeps its moves even
        // outside the view.
        if (model_.Press(at) != ChooserGrip::None) ::SetCapture(view_);
        return 0;
    case WM_MOUSEMOVE:
        // DragTo returns whether the square moved, so a move that changes nothing costs no update.
        if (model_.Dragging() && model_.DragTo(at)) SquareChanged();
        return 0;
    case WM_LBUTTONUP:
    // Losing the capture also ends a drag. Release runs before ReleaseCapture, so the
    // WM_CAPTURECHANGED that ReleaseCapture sends finds no drag in progress.
    case WM_CAPTURECHANGED:
        if (model_.Dragging()) {
            model_.Release();
            if (message == WM_LBUTTONUP) ::ReleaseCapture();
        }
        return 0;
    // WM_SETCURSOR's lParam holds a hit-test code, not a position, so the pointer is read and
    // mapped into the view. Returning TRUE keeps DefWindowProc from restoring the class arrow.
    case WM_SETCURSOR: {
        POINT pointer;
        ::GetCursorPos(&pointer);
        ::ScreenToClient(view_, &pointer);
        const ChooserGrip grip = model_.GripAt({double(pointer.x), double(pointer.y)});
        // The top-left and bottom-right grips get the NW-SE arrows, the other two corners NE-SW,
        // the inside the four-way arrow, and no grip the plain arrow.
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
        ChooserModifiers modifiers;
        modifiers.shift = GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT;
        modifiers.control = GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL;
        // The raw delta (a multiple of WHEEL_DELTA, 120, for a notched wheel) is passed on; the
        // model decides the step.
        Act(model_.WheelTurn({double(pointer.x), double(pointer.y)}, GET_WHEEL_DELTA_WPARAM(wParam),
                             modifiers));
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        ChooserModifiers modifiers;
        modifiers.shift = ::GetKeyState(VK_SHIFT) < 0;
        modifiers.control = ::GetKeyState(VK_CONTROL) < 0;
        // WM_SYSKEYDOWN arrives when Alt is held (or for F10), so it counts as Alt.
        modifiers.alt = message == WM_SYSKEYDOWN || ::GetKeyState(VK_MENU) < 0;
        const ChooserOutcome outcome = model_.KeyPress(ChooserKeyOf(wParam), modifiers);
        // Keys the model ignores go to DefWindowProc, which keeps system keys such as Alt+F4
        // working.
        if (outcome == ChooserOutcome::Ignored) break;
        Act(outcome);
        return 0;
    }
    }
    return ::DefWindowProcA(view_, message, wParam, lParam);
}

// A second call does nothing. A choice is recorded only for make, capturing the square, the Dither
// box and the turns as they are at that moment.
void SquareChooserDialog::End(bool make) {
    if (ended_) return;
    ended_ = true;
    if (make)
        choice_ = ChooserChoice{model_.Square(),
                                ::SendMessageA(dither_, BM_GETCHECK, 0, 0) == BST_CHECKED,
                                photo_->Turns()};
    // The owner takes input again before this window goes, so that it is activated, not
    // another program's window.
    if (owner_) ::EnableWindow(owner_, TRUE);
    ::ShowWindow(handle_, SW_HIDE);
}

// Runs its own loop until End sets ended_, with the owner disabled so the dialog acts as modal.
std::optional<ChooserChoice> SquareChooserDialog::RunModal() {
    if (owner_) ::EnableWindow(owner_, FALSE);
    ::ShowWindow(handle_, SW_SHOWNORMAL);
    ::SetForegroundWindow(handle_);
    ::SetFocus(view_);
    MSG message;
    while (!ended_) {
        const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
        // 0 means WM_QUIT was taken from the queue; posting it again lets the program's outer loop
        // see it with the same exit code.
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
        // The square's keys reach the photo whichever control has the focus (after Alt+D the
        // dither box has it, and would take the arrows to move the focus).
        if (message.message == WM_KEYDOWN && message.hwnd != view_ &&
            ::IsChild(handle_, message.hwnd) && message.wParam != VK_TAB &&
            ChooserKeyOf(message.wParam) != ChooserKeyCode::Other && ::GetKeyState(VK_MENU) >= 0 &&
            ::GetKeyState(VK_CONTROL) >= 0) {
            // The key is handled as if it had been sent to the view, and continue keeps the
            // focused control from also acting on it. Tab, Alt and Ctrl are excluded so that focus
            // movement and shortcuts still work.
            OnViewMessage(WM_KEYDOWN, message.wParam, message.lParam);
            continue;
        }
        // Gives Tab navigation, Alt mnemonics and Enter/Esc as IDOK/IDCANCEL.
        if (::IsDialogMessageA(handle_, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    // End has already enabled the owner; activating it here brings it back to the front.
    if (owner_) {
        ::EnableWindow(owner_, TRUE);
        ::SetActiveWindow(owner_);
    }
    // Empty unless End(true) ran.
    return choice_;
}

} // namespace win32app
