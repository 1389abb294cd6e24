// pomaro.exe's window, driven in-process under Wine: its form, its two commands, its error
// display, its icon and its message boxes. Needs a display (Xvfb); without one Wine cannot make
// windows and the tests skip.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/chooser_scripts.h"
#include "support/fixtures.h"

#include "app/gamefolder.h"
#include "app/pictureface.h"

// Last: windows.h defines MB_OK, IDOK and others as macros.
#include "app/win32/chooser.h"
#include "app/win32/form.h"
#include "app/win32/tooltip.h"
#include "platform/files.h"
#include <shellapi.h>

namespace {

namespace fs = std::filesystem;
using testing_support::BoxRecorder;
using testing_support::Bytes;
using testing_support::EncodePcx;
using testing_support::RandomPicture;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;
using win32app::TForm1;

struct FormDeleter {
    void operator()(TForm1* form) const { delete form; }
};
using FormPtr = std::unique_ptr<TForm1, FormDeleter>;

// Skips the test when Wine has no display to make windows on.
#define MAKE_FORM(form)                                                                            \
    FormPtr form(TForm1::Create(::GetModuleHandleA(nullptr)));                                     \
    if (!form)                                                                                     \
    GTEST_SKIP() << "no window could be made (error " << ::GetLastError() << "): no display?"

std::string Text(HWND window) {
    char text[256] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

// A child's rectangle in its parent's client coordinates.
RECT PlaceInParent(HWND child) {
    RECT rect;
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Shown and in front, so that the keys and the pointer sent go to it.
void ShowInFront(HWND window) {
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::SetForegroundWindow(window);
}

void Click(HWND button) {
    ::SendMessageA(button, BM_CLICK, 0, 0);
}

void WritePortraits() {
    WriteFile("pic_h01.pcx", EncodePcx(RandomPicture(70, 70, 11)));
    WriteFile("pic_h02.pcx", EncodePcx(RandomPicture(35, 35, 12)));
}

TEST(Win32Form, HasTheCaptionSizeAndFrameOfATToolWindow) {
    MAKE_FORM(form);
    const HWND window = form->Handle();
    EXPECT_EQ(Text(window), "Pomaro 1.0");
    RECT client;
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, 177);
    EXPECT_EQ(client.bottom - client.top, 90);

    const LONG_PTR style = ::GetWindowLongPtrA(window, GWL_STYLE);
    const LONG_PTR exStyle = ::GetWindowLongPtrA(window, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU) << "the close button";
    EXPECT_FALSE(style & WS_THICKFRAME) << "resizable";
    EXPECT_FALSE(style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) << "buttons beyond close";
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);

    // Centred on the screen (to the pixel that an odd difference leaves).
    RECT outer;
    ::GetWindowRect(window, &outer);
    const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN),
              screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    EXPECT_LE(std::abs(outer.left + outer.right - screenWidth), 1)
        << outer.left << " " << outer.right;
    EXPECT_LE(std::abs(outer.top + outer.bottom - screenHeight), 1)
        << outer.top << " " << outer.bottom;
}

TEST(Win32Form, ButtonsSitWhereTheFormPutsThemInTabOrder) {
    MAKE_FORM(form);
    const HWND buttons[2] = {form->Button1(), form->Button2()};
    const struct {
        const char* caption;
        RECT place;
    } expected[2] = {{"Make Your Own Face", {12, 14, 165, 39}}, {"Reset Face", {12, 50, 165, 75}}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].caption);
        ASSERT_NE(buttons[i], nullptr);
        EXPECT_EQ(Text(buttons[i]), expected[i].caption);
        const RECT place = PlaceInParent(buttons[i]);
        EXPECT_EQ(place.left, expected[i].place.left);
        EXPECT_EQ(place.top, expected[i].place.top);
        EXPECT_EQ(place.right, expected[i].place.right);
        EXPECT_EQ(place.bottom, expected[i].place.bottom);
        EXPECT_TRUE(::GetWindowLongPtrA(buttons[i], GWL_STYLE) & WS_TABSTOP);
    }
    const HWND window = form->Handle();
    EXPECT_EQ(::GetNextDlgTabItem(window, buttons[0], FALSE), buttons[1]);
    EXPECT_EQ(::GetNextDlgTabItem(window, buttons[1], FALSE), buttons[0]);
    EXPECT_EQ(::GetNextDlgTabItem(window, nullptr, FALSE), buttons[0]) << "first in tab order";
}

TEST(Win32Form, CommandsReportInBoxesOwnedByTheWindow) {
    MAKE_FORM(form);
    ScratchDir dir;
    WritePortraits();
    BoxRecorder boxes;

    Click(form->Button2()); // nothing to reset yet
    Click(form->Button1());
    const auto first = ReadFile("PFace.zvg");
    Click(form->Button1()); // replaces the pack
    const auto second = ReadFile("PFace.zvg");
    Click(form->Button2());
    EXPECT_FALSE(fs::exists("PFace.zvg"));

    EXPECT_EQ(first.size(), 7713u);
    EXPECT_EQ(first, second);
    struct Box {
        const char* body;
        const char* caption;
    };
    const Box expected[] = {{"Reset Face Done !!!", "Pomaro"},
                            {"PFace.zvg", "Make Face Completed !!!"},
                            {"PFace.zvg", "Make Face Completed !!!"},
                            {"Reset Face Done !!!", "Pomaro"}};
    ASSERT_EQ(boxes.Boxes().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const auto& box = boxes.Boxes()[i];
        EXPECT_EQ(box.body, expected[i].body);
        EXPECT_EQ(box.caption, expected[i].caption);
        EXPECT_EQ(box.owner, form->Handle());
        EXPECT_EQ(box.style, 0x40u);
        EXPECT_EQ(box.languageId, 1028u);
    }
}

// A pack that cannot be put in place raises the stream's error inside the command: the
// error display shows it and the window goes on working.
TEST(Win32Form, AFailedCommandIsShownAndTheWindowStaysUsable) {
    MAKE_FORM(form);
    ScratchDir dir;
    WritePortraits();
    fs::create_directory("PFace.zvg");
    BoxRecorder boxes;

    Click(form->Button1());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Pomaro");
    EXPECT_EQ(boxes.Boxes()[0].body, "Cannot create file PFace.zvg.");
    EXPECT_EQ(boxes.Boxes()[0].style, static_cast<unsigned>(MB_OK | MB_ICONSTOP));
    EXPECT_EQ(boxes.Boxes()[0].owner, form->Handle());
    EXPECT_TRUE(fs::is_directory("PFace.zvg"));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left.size(), 3u) << "a temporary pack was left behind";

    ASSERT_TRUE(::IsWindow(form->Handle()));
    fs::remove("PFace.zvg");
    Click(form->Button1());
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].caption, "Make Face Completed !!!");
    EXPECT_EQ(ReadFile("PFace.zvg").size(), 7713u);
}

// The icon resource: one group with a 32 x 32 and a 16 x 16 picture of 16 colours.
TEST(Win32Form, IconHasTwoSixteenColourPictures) {
    const HMODULE module = ::GetModuleHandleA(nullptr);
    const HRSRC found =
        ::FindResourceA(module, MAKEINTRESOURCEA(win32app::kIconResource), MAKEINTRESOURCEA(14));
    ASSERT_NE(found, nullptr) << "no icon group";
    const auto* group =
        static_cast<const std::uint8_t*>(::LockResource(::LoadResource(module, found)));
    ASSERT_GE(::SizeofResource(module, found), 6u + 2 * 14u);
    const int count = group[4] | (group[5] << 8);
    ASSERT_EQ(count, 2);
    std::vector<int> sizes;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* entry = group + 6 + 14 * i;
        EXPECT_EQ(entry[0], entry[1]) << "square";
        EXPECT_EQ(entry[2], 16) << "colours";
        EXPECT_EQ(entry[6] | (entry[7] << 8), 4) << "bits per pixel";
        sizes.push_back(entry[0]);
    }
    EXPECT_EQ(sizes, (std::vector<int>{32, 16}));
    for (const int size : {32, 16}) {
        const HICON icon = static_cast<HICON>(::LoadImageA(
            module, MAKEINTRESOURCEA(win32app::kIconResource), IMAGE_ICON, size, size, 0));
        EXPECT_NE(icon, nullptr) << size;
        if (icon) ::DestroyIcon(icon);
    }
}

// The DROPFILES head of an HDROP (shlobj.h's, whose IMAGEINFO clashes with the loader's).
struct DropHead {
    DWORD pFiles;
    POINT pt;
    BOOL fNC;
    BOOL fWide;
};
static_assert(sizeof(DropHead) == 20);

// An HDROP as Explorer hands one over: a DROPFILES head, then the names, doubly terminated.
HGLOBAL DropOf(const std::vector<std::string>& files) {
    std::string names;
    for (const std::string& file : files)
        names += file + '\0';
    names += '\0';
    const HGLOBAL memory =
        ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DropHead) + names.size());
    auto* drop = static_cast<DropHead*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DropHead);
    drop->fWide = FALSE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DropHead), names.data(), names.size());
    ::GlobalUnlock(memory);
    return memory;
}

// The same with wide names, as Explorer hands them over for names of any characters.
HGLOBAL WideDropOf(const std::vector<fs::path>& files) {
    std::wstring names;
    for (const fs::path& file : files)
        names += file.wstring() + L'\0';
    names += L'\0';
    const std::size_t bytes = names.size() * sizeof(wchar_t);
    const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DropHead) + bytes);
    auto* drop = static_cast<DropHead*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DropHead);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DropHead), names.data(), bytes);
    ::GlobalUnlock(memory);
    return memory;
}

// Pumps this thread's messages until done() or about thirty seconds have passed; a bound for a
// test that would otherwise hang, not a measurement.
template <typename Done> bool PumpUntil(Done done) {
    for (int tick = 0; tick < 600 && !done(); ++tick) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
    }
    return done();
}

// Real input through the system's queue, as a mouse and keyboard give it: the pointer moves to
// a point of a window's client area, and keys go to the focused window.
void PointerTo(HWND window, POINT client) {
    ::ClientToScreen(window, &client);
    const int width = ::GetSystemMetrics(SM_CXSCREEN) - 1,
              height = ::GetSystemMetrics(SM_CYSCREEN) - 1;
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = (client.x * 65535 + width / 2) / width;
    input.mi.dy = (client.y * 65535 + height / 2) / height;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    ::SendInput(1, &input, sizeof input);
}
void Button(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    ::SendInput(1, &input, sizeof input);
}
void Key(WORD key) {
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = key;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, input, sizeof input[0]);
}

// The key pressed and let go while the modifier is held.
void KeyWith(WORD modifier, WORD key) {
    INPUT input[4] = {};
    for (INPUT& one : input)
        one.type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[3].ki.wVk = modifier;
    input[1].ki.wVk = input[2].ki.wVk = key;
    input[2].ki.dwFlags = input[3].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(4, input, sizeof input[0]);
}

void KeyWithShift(WORD key) {
    KeyWith(VK_SHIFT, key);
}
void Wheel(int delta) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.mouseData = static_cast<DWORD>(delta);
    input.mi.dwFlags = MOUSEEVENTF_WHEEL;
    ::SendInput(1, &input, sizeof input);
}

// One visit to the chooser, driven from a thread timer inside its modal loop.
struct ChooserVisit {
    enum class Move { Drag, CornerDrag, KeysAndWheel } move = Move::Drag;
    bool untickDither = false;
    enum class Leave { Enter, Escape, CloseBox } leave = Leave::Enter;

    int step = 0;
    int ticks = 0;
    HWND dialog = nullptr;
    std::string caption, folderLine, cropBefore, cropAfter;
    std::vector<std::string> childTexts;
    ChooserSquare before, after, expected;
    POINT pressed{};      // where the drag began, view pixels
    int dx = 40, dy = 24; // how far it goes
    bool exactPreview = false, previewChanged = false;
    bool done = false;
};
ChooserVisit* visit = nullptr;

// This thread's square chooser: other test programs may have theirs on the same desktop.
BOOL CALLBACK FindChooser(HWND window, LPARAM found) {
    char className[64] = {};
    ::GetClassNameA(window, className, sizeof className);
    if (std::strcmp(className, win32app::kChooserClass) != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}
HWND OwnChooser() {
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindChooser, reinterpret_cast<LPARAM>(&found));
    return found;
}

BOOL CALLBACK AddChildText(HWND child, LPARAM texts) {
    reinterpret_cast<std::vector<std::string>*>(texts)->push_back(Text(child));
    return TRUE;
}

win32app::SquareChooserDialog* ChooserOf(HWND window) {
    return reinterpret_cast<win32app::SquareChooserDialog*>(
        ::GetWindowLongPtrA(window, GWLP_USERDATA));
}

POINT Middle(const ChooserRect& square, int dx = 0, int dy = 0) {
    return {static_cast<LONG>(square.left + square.width / 2) + dx,
            static_cast<LONG>(square.top + square.height / 2) + dy};
}

// Each tick one step, so that the chooser handles the input of one before the next: find the
// chooser and start moving the square; finish the move; untick Dither if asked; read what it
// shows and leave as asked.
void CALLBACK DriveChooser(HWND, UINT, UINT_PTR timer, DWORD) {
    ChooserVisit& v = *visit;
    if (++v.ticks > 400) {
        ::KillTimer(nullptr, timer);
        v.done = true;
        return;
    }
    const auto* chooser = v.dialog ? ChooserOf(v.dialog) : nullptr;
    switch (v.step) {
    case 0: {
        const HWND dialog = OwnChooser();
        if (!dialog || !::IsWindowVisible(dialog) || ::GetForegroundWindow() != dialog) return;
        v.dialog = dialog;
        chooser = ChooserOf(dialog);
        v.caption = Text(dialog);
        ::EnumChildWindows(dialog, AddChildText, reinterpret_cast<LPARAM>(&v.childTexts));
        v.folderLine = Text(chooser->FolderLine());
        v.cropBefore = Text(chooser->CropLine());
        v.before = chooser->Model().Square();
        v.exactPreview = chooser->Portraits().exact && chooser->Portraits().large.side == 70 &&
                         chooser->Portraits().small.side == 35;
        // What the model makes of the same input, from the same start in the same view.
        SquareChooser model(chooser->Model().PictureWidth(), chooser->Model().PictureHeight());
        RECT view;
        ::GetClientRect(chooser->PhotoView(), &view);
        model.SetView(view.right, view.bottom, static_cast<int>(SquareChooser::kCornerReach));
        const ChooserRect square = chooser->Model().SquareInView();
        // The middle moves the square; the bottom right corner resizes it.
        const POINT press = v.move == ChooserVisit::Move::CornerDrag
                                ? POINT{static_cast<LONG>(square.left + square.width) - 1,
                                        static_cast<LONG>(square.top + square.height) - 1}
                                : Middle(square);
        if (v.move != ChooserVisit::Move::KeysAndWheel) {
            PointerTo(chooser->PhotoView(), press);
            Button(MOUSEEVENTF_LEFTDOWN);
            PointerTo(chooser->PhotoView(), {press.x + v.dx / 2, press.y + v.dy / 2});
            v.pressed = press;
            model.Press({double(press.x), double(press.y)});
            model.DragTo({double(press.x + v.dx / 2), double(press.y + v.dy / 2)});
            model.DragTo({double(press.x + v.dx), double(press.y + v.dy)});
            model.Release();
        } else {
            Key(VK_SUBTRACT);
            for (int i = 0; i < 3; ++i)
                Key(VK_RIGHT);
            KeyWithShift(VK_RIGHT);
            model.Key(ChooserKey::Shrink, false);
            for (int i = 0; i < 3; ++i)
                model.Key(ChooserKey::Right, false);
            model.Key(ChooserKey::Right, true);
        }
        v.expected = model.Square();
        v.step = 1;
        return;
    }
    case 1:
        if (v.move != ChooserVisit::Move::KeysAndWheel) {
            PointerTo(chooser->PhotoView(), {v.pressed.x + v.dx, v.pressed.y + v.dy});
            Button(MOUSEEVENTF_LEFTUP);
        } else {
            // One notch towards the player, over the square's middle: it grows around it.
            const POINT middle = Middle(chooser->Model().SquareInView(), 5, -3);
            SquareChooser model(chooser->Model().PictureWidth(), chooser->Model().PictureHeight());
            RECT view;
            ::GetClientRect(chooser->PhotoView(), &view);
            model.SetView(view.right, view.bottom, static_cast<int>(SquareChooser::kCornerReach));
            model.SetSquare(chooser->Model().Square());
            model.Wheel({double(middle.x), double(middle.y)}, -1);
            v.expected = model.Square();
            PointerTo(chooser->PhotoView(), middle);
            Wheel(-WHEEL_DELTA);
        }
        v.step = 2;
        return;
    case 2:
        if (v.untickDither) {
            const auto before = chooser->Portraits().large.rgb;
            RECT box;
            ::GetClientRect(chooser->DitherBox(), &box);
            PointerTo(chooser->DitherBox(), {6, box.bottom / 2});
            Button(MOUSEEVENTF_LEFTDOWN);
            Button(MOUSEEVENTF_LEFTUP);
            v.previewChanged = !before.empty(); // checked at the next tick
        }
        v.step = 3;
        return;
    case 3:
        if (v.untickDither)
            v.previewChanged =
                ::SendMessageA(chooser->DitherBox(), BM_GETCHECK, 0, 0) == BST_UNCHECKED;
        v.after = chooser->Model().Square();
        v.cropAfter = Text(chooser->CropLine());
        if (v.leave == ChooserVisit::Leave::Enter) Key(VK_RETURN);
        if (v.leave == ChooserVisit::Leave::Escape) Key(VK_ESCAPE);
        if (v.leave == ChooserVisit::Leave::CloseBox)
            ::PostMessageA(v.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        ::KillTimer(nullptr, timer);
        v.done = true;
        return;
    }
}

// A photo dropped from Explorer is read off the UI thread (the window's buttons meanwhile do
// nothing) into the square chooser. Real mouse and keys move the square as the chooser model
// says; Enter makes exactly the portraits `pomaro-cli portrait --crop` makes for that square
// (with --no-dither when Dither was unticked), then the face pack with its box. Esc and the
// close box change nothing.
TEST(Win32Chooser, ADroppedPhotoIsChosenWithMouseAndKeysAndMadeWithEnter) {
    using Move = ChooserVisit::Move;
    using Leave = ChooserVisit::Leave;
    const struct {
        const char* name;
        Move move;
        bool untickDither;
        Leave leave;
    } cases[] = {
        {"drag, Enter", Move::Drag, false, Leave::Enter},
        {"corner drag, Enter", Move::CornerDrag, false, Leave::Enter},
        {"keys and wheel, no dither, Enter", Move::KeysAndWheel, true, Leave::Enter},
        {"drag, Esc", Move::Drag, false, Leave::Escape},
        {"keys, close box", Move::KeysAndWheel, false, Leave::CloseBox},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Bytes photo = EncodePcx(RandomPicture(160, 120, 5));
        WriteFile("photo.pcx", photo);
        MAKE_FORM(form);
        ShowInFront(form->Handle());
        BoxRecorder boxes;
        ChooserVisit seen;
        seen.move = c.move;
        seen.untickDither = c.untickDither;
        seen.leave = c.leave;
        if (c.move == Move::CornerDrag) seen.dx = seen.dy = -60; // inwards: smaller
        visit = &seen;
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, DriveChooser);
        const std::string picture = (dir.Path() / "photo.pcx").string();
        ::SendMessageA(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf({picture})),
                       0);
        EXPECT_TRUE(form->Busy()) << "the photo is read on the UI thread";
        EXPECT_FALSE(::IsWindowEnabled(form->Button1()));
        Click(form->Button1()); // does nothing while the photo is read
        const bool finished = PumpUntil([&] { return seen.done && !form->Busy(); });
        ::KillTimer(nullptr, timer);
        visit = nullptr;
        ASSERT_TRUE(finished) << "step " << seen.step;
        ASSERT_NE(seen.dialog, nullptr) << "no chooser appeared";

        EXPECT_EQ(seen.caption, "Face from a photo - photo.pcx");
        // The words the Qt chooser shows too.
        for (const char* text : {kChooserPreviewHeading, kChooserDitherLabel, kChooserSquareLabel,
                                 kChooserMakeLabel, kChooserCancelLabel})
            EXPECT_NE(std::find(seen.childTexts.begin(), seen.childTexts.end(), text),
                      seen.childTexts.end())
                << "no control shows " << text;
        EXPECT_NE(seen.folderLine.find(dir.Path().string()), std::string::npos) << seen.folderLine;
        EXPECT_TRUE(seen.exactPreview);
        // Where the portrait maker puts it without --crop: the largest centred square.
        EXPECT_EQ(seen.before, (ChooserSquare{20, 0, 120}));
        EXPECT_EQ(seen.cropBefore, "20,0,120");
        EXPECT_NE(seen.after, seen.before) << "the input did not move the square";
        EXPECT_EQ(seen.after, seen.expected)
            << CropText(seen.after) << " where the model says " << CropText(seen.expected);
        EXPECT_EQ(seen.cropAfter, CropText(seen.after));
        if (c.move == Move::CornerDrag) {
            EXPECT_LT(seen.after.side, seen.before.side) << "the corner did not resize";
        }
        if (c.untickDither) {
            EXPECT_TRUE(seen.previewChanged) << "Dither is still ticked";
        }

        if (c.leave == Leave::Enter) {
            PortraitFiles expected;
            const PortraitResult made =
                MakePortraitFiles(photo.data(), photo.size(), picture,
                                  ChosenPortraitOptions(seen.after, !c.untickDither), expected);
            ASSERT_TRUE(made.ok) << made.error;
            EXPECT_EQ(ReadFile("pic_h01.pcx"), expected.large);
            EXPECT_EQ(ReadFile("pic_h02.pcx"), expected.small);
            EXPECT_EQ(ReadFile("PFace.zvg").size(), 7713u);
            // The job's box as it always was, then what was written where.
            ASSERT_EQ(boxes.Boxes().size(), 2u);
            EXPECT_EQ(boxes.Boxes()[0].caption, "Make Face Completed !!!");
            EXPECT_EQ(boxes.Boxes()[0].owner, form->Handle());
            EXPECT_EQ(boxes.Boxes()[1].caption, "Pomaro");
            EXPECT_EQ(boxes.Boxes()[1].body, "In " + fs::current_path().string() +
                                                 ": pic_h01.pcx and pic_h02.pcx written; "
                                                 "PFace.zvg made.");
        } else {
            std::vector<std::string> left;
            for (const auto& entry : fs::directory_iterator(dir.Path()))
                left.push_back(entry.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{"photo.pcx"});
            EXPECT_TRUE(boxes.Boxes().empty());
        }
        EXPECT_TRUE(::IsWindowEnabled(form->Button1()));
    }
}

// A photo that cannot be read: one error box naming it, no chooser, and the window works on.
TEST(Win32Chooser, APhotoThatCannotBeReadIsOneBoxNamingIt) {
    MAKE_FORM(form);
    ScratchDir dir;
    WriteFile("notes.png", Bytes{'n', 'o', 't', 'e', 's'});
    for (const char* name : {"missing.jpg", "notes.png"}) {
        SCOPED_TRACE(name);
        BoxRecorder boxes;
        form->OpenPicture((dir.Path() / name).string());
        ASSERT_TRUE(PumpUntil([&] { return !form->Busy(); }));
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Pomaro");
        EXPECT_EQ(boxes.Boxes()[0].style, static_cast<unsigned>(MB_OK | MB_ICONERROR));
        EXPECT_NE(boxes.Boxes()[0].body.find(name), std::string::npos) << boxes.Boxes()[0].body;
        EXPECT_EQ(OwnChooser(), nullptr);
        EXPECT_TRUE(::IsWindowEnabled(form->Button1()));
    }
}

// A photo dropped from a folder whose name and its own lie outside the ANSI code page is the
// file itself: the box names it as it is spelt and says what is wrong with its bytes, not that
// no such file exists.
TEST(Win32Chooser, ADroppedPhotoWithAnyNameIsTheFileItself) {
    MAKE_FORM(form);
    ScratchDir dir;
    const fs::path folder = dir.Path() / u8"遊戲";
    fs::create_directory(folder);
    const fs::path photo = folder / u8"写真.png";
    WriteFile(photo, Bytes{'n', 'o', 't', 'e', 's'});
    BoxRecorder boxes;
    ::SendMessageA(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(WideDropOf({photo})), 0);
    ASSERT_TRUE(PumpUntil([&] { return !form->Busy(); }));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const std::string& body = boxes.Boxes()[0].body;
    EXPECT_NE(body.find(platform::NameOf(photo)), std::string::npos) << body;
    EXPECT_EQ(body.find("No such file"), std::string::npos) << body;
    EXPECT_EQ(OwnChooser(), nullptr);
}

// After the job's "File Not Found !!!", the offer to make the portraits from a photo comes
// once a run; Yes opens the photo picker.
TEST(Win32Form, AMissingPortraitOffersAPhotoOnce) {
    MAKE_FORM(form);
    ScratchDir dir;
    int picked = 0;
    TForm1::SetPhotoPicker([&picked](HWND) {
        ++picked;
        return std::string();
    });
    BoxRecorder boxes(true);
    Click(form->Button1());
    Click(form->Button1());
    TForm1::SetPhotoPicker(nullptr);
    std::vector<std::string> captions;
    for (const auto& box : boxes.Boxes())
        captions.push_back(box.caption + ": " + box.body);
    ASSERT_EQ(captions.size(), 3u);
    EXPECT_EQ(captions[0], "File Not Found !!!: pic_h01.pcx");
    EXPECT_EQ(captions[1], "Pomaro: " + NoPortraitsQuestion(dir.Path().string()));
    EXPECT_EQ(boxes.Boxes()[1].style, static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(captions[2], "File Not Found !!!: pic_h01.pcx");
    EXPECT_EQ(picked, 1);
}

// The window's ways to a photo: it takes drops, its system menu has "Face from a photo…"
// (which opens the picker), and the Make button's tip says a photo can be dropped.
TEST(Win32Form, OffersAPhotoByDropMenuAndTip) {
    MAKE_FORM(form);
    EXPECT_TRUE(::GetWindowLongPtrA(form->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    const HMENU menu = ::GetSystemMenu(form->Handle(), FALSE);
    ASSERT_NE(menu, nullptr);
    wchar_t label[64] = {};
    ASSERT_GT(::GetMenuStringW(menu, win32app::kFaceFromPhotoCommand, label, 64, MF_BYCOMMAND), 0);
    EXPECT_TRUE(std::wstring(label) == L"Face from a photo\u2026");
    int picked = 0;
    TForm1::SetPhotoPicker([&picked](HWND) {
        ++picked;
        return std::string();
    });
    ::SendMessageA(form->Handle(), WM_SYSCOMMAND, win32app::kFaceFromPhotoCommand, 0);
    TForm1::SetPhotoPicker(nullptr);
    EXPECT_EQ(picked, 1);
    ASSERT_GT(::GetMenuStringW(menu, win32app::kRestoreCommand, label, 64, MF_BYCOMMAND), 0);
    EXPECT_TRUE(std::wstring(label) == L"Earlier portraits back");

    ASSERT_NE(form->ToolTips(), nullptr);
    const std::string tip =
        win32app::ToolTipText(form->ToolTips(), form->Handle(), form->Button1());
    EXPECT_NE(tip.find("drop the photo on this window"), std::string::npos) << tip;
}

// Esc never runs a command: pressed in the main window (whichever button has the focus) and
// twice in the chooser (the second reaches the main window), the pack and the portraits stay
// and no box comes. Enter clicks the focused button. The keys come through the system's queue
// and the window's own message loop, as a player's do.
TEST(Win32Form, EscRunsNoCommandAndEnterClicksTheFocusedButton) {
    ScratchDir dir;
    WritePortraits();
    WriteFile("photo.pcx", EncodePcx(RandomPicture(160, 120, 5)));
    MAKE_FORM(form);
    ShowInFront(form->Handle());
    {
        BoxRecorder boxes;
        Click(form->Button1());
        ASSERT_EQ(boxes.Boxes().size(), 1u);
    }
    const Bytes pack = ReadFile("PFace.zvg");
    ASSERT_EQ(pack.size(), 7713u);
    // The form's loop, for as long as done() takes.
    const auto pump = [&](auto done) {
        for (int tick = 0; tick < 200 && !done(); ++tick) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG message;
            while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                win32app::DispatchFormMessage(form->Handle(), message);
        }
        return done();
    };
    const auto files = [] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::current_path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = files();
    for (const HWND focus : {form->Button1(), form->Button2()}) {
        BoxRecorder boxes;
        ::SetFocus(focus);
        ASSERT_EQ(::GetFocus(), focus);
        Key(VK_ESCAPE);
        int ticks = 0;
        pump([&] { return ++ticks > 10; });
        EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].caption;
        EXPECT_EQ(ReadFile("PFace.zvg"), pack);
    }
    {
        // Esc twice in the chooser, pressed from inside its own loop once it is in front.
        BoxRecorder boxes;
        static bool pressed;
        pressed = false;
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
            const HWND chooser = OwnChooser();
            if (!chooser || !::IsWindowVisible(chooser) || ::GetForegroundWindow() != chooser)
                return;
            ::KillTimer(nullptr, id);
            Key(VK_ESCAPE);
            Key(VK_ESCAPE);
            pressed = true;
        });
        form->OpenPicture((dir.Path() / "photo.pcx").string());
        const bool left = pump([&] { return pressed && !form->Busy() && !OwnChooser(); });
        ::KillTimer(nullptr, timer);
        ASSERT_TRUE(left) << "the chooser did not come and go";
        int ticks = 0;
        pump([&] { return ++ticks > 10; });
        EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].caption;
        EXPECT_EQ(ReadFile("PFace.zvg"), pack);
        EXPECT_EQ(files(), before);
    }
    {
        // Enter on "Reset Face" resets: the key clicks the button that has the focus.
        BoxRecorder boxes;
        ::SetForegroundWindow(form->Handle());
        ::SetFocus(form->Button2());
        Key(VK_RETURN);
        ASSERT_TRUE(pump([&] { return !boxes.Boxes().empty(); }));
        EXPECT_EQ(boxes.Boxes()[0].body, "Reset Face Done !!!");
        EXPECT_FALSE(fs::exists("PFace.zvg"));
    }
}

// "Earlier portraits back" from the window's menu: the newest kept pair comes back under the
// portraits' own spelling, the pair it replaces takes the backups' names, and the pack is made;
// a second time returns. Without a kept pair it says so and changes nothing.
TEST(Win32Form, EarlierPortraitsComeBackAndGoAgain) {
    ScratchDir dir;
    MAKE_FORM(form);
    const Bytes painted1 = EncodePcx(RandomPicture(70, 70, 21)),
                painted2 = EncodePcx(RandomPicture(35, 35, 22)),
                photo1 = EncodePcx(RandomPicture(70, 70, 23)),
                photo2 = EncodePcx(RandomPicture(35, 35, 24));
    WriteFile("PIC_H01.PCX", photo1);
    WriteFile("PIC_H02.PCX", photo2);
    {
        BoxRecorder boxes;
        ::SendMessageA(form->Handle(), WM_SYSCOMMAND, win32app::kRestoreCommand, 0);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].body.rfind("No earlier portraits in ", 0), 0u)
            << boxes.Boxes()[0].body;
        EXPECT_FALSE(fs::exists("PFace.zvg"));
    }
    WriteFile("pic_h01_old1.pcx", painted1);
    WriteFile("pic_h02_old1.pcx", painted2);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        BoxRecorder boxes;
        ::SendMessageA(form->Handle(), WM_SYSCOMMAND, win32app::kRestoreCommand, 0);
        ASSERT_EQ(boxes.Boxes().size(), 2u);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Pomaro");
        EXPECT_NE(boxes.Boxes()[0].body.find(
                      ": PIC_H01.PCX from pic_h01_old1.pcx, PIC_H02.PCX from pic_h02_old1.pcx."),
                  std::string::npos)
            << boxes.Boxes()[0].body;
        EXPECT_EQ(boxes.Boxes()[1].caption, "Make Face Completed !!!");
        const bool back = round == 0;
        EXPECT_EQ(ReadFile("PIC_H01.PCX"), back ? painted1 : photo1);
        EXPECT_EQ(ReadFile("PIC_H02.PCX"), back ? painted2 : photo2);
        EXPECT_EQ(ReadFile("pic_h01_old1.pcx"), back ? photo1 : painted1);
        EXPECT_EQ(ReadFile("pic_h02_old1.pcx"), back ? photo2 : painted2);
        EXPECT_EQ(ReadFile("PFace.zvg").size(), 7713u);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 5);
    }
}

// Without a game folder (the question cancelled), Enter in the chooser asks again; cancelled
// again, nothing is written, neither where the program runs nor beside the photo.
TEST(Win32Form, WithoutAGameFolderEnterWritesNothing) {
    ScratchDir dir;
    fs::create_directory("photos");
    WriteFile("photos/photo.pcx", EncodePcx(RandomPicture(160, 120, 5)));
    MAKE_FORM(form);
    ShowInFront(form->Handle());
    int asked = 0;
    GameFolderHooks hooks;
    hooks.askFolder = [&](const std::string&) {
        ++asked;
        return std::string();
    };
    form->SetGameFolder({}, hooks);
    BoxRecorder boxes;
    ChooserVisit seen;
    visit = &seen;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, DriveChooser);
    form->OpenPicture((dir.Path() / "photos" / "photo.pcx").string());
    const bool finished = PumpUntil([&] { return seen.done && !form->Busy(); });
    ::KillTimer(nullptr, timer);
    visit = nullptr;
    ASSERT_TRUE(finished);
    EXPECT_EQ(seen.folderLine, FolderLine(""));
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].body, kNoGameFolderText);
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"photo.pcx", "photos"}));
}

// Closed while the portraits are written, the window stays until the face is made and told.
TEST(Win32Form, ClosedWhileWritingFinishesTheFace) {
    ScratchDir dir;
    WriteFile("photo.pcx", EncodePcx(RandomPicture(160, 120, 5)));
    MAKE_FORM(form);
    ShowInFront(form->Handle());
    BoxRecorder boxes;
    ChooserVisit seen;
    seen.move = ChooserVisit::Move::KeysAndWheel;
    visit = &seen;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, DriveChooser);
    form->OpenPicture((dir.Path() / "photo.pcx").string());
    // Enter has been pressed once the visit is done; then the close box, at once.
    ASSERT_TRUE(PumpUntil([&] { return seen.done; }));
    ::KillTimer(nullptr, timer);
    visit = nullptr;
    // The chooser's loop ended with Enter and the writing started; nothing has told its end.
    ASSERT_TRUE(form->Busy());
    ::SendMessageA(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_NE(form->Handle(), nullptr) << "closed before the face was made";
    ASSERT_TRUE(PumpUntil([&] { return form->Handle() == nullptr; })) << "the window stayed";
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Make Face Completed !!!");
    EXPECT_EQ(ReadFile("PFace.zvg").size(), 7713u);
}

// A real message box as it stands on the screen, read from inside its own modal loop by a
// thread timer that then presses one of its buttons.
struct BoxPart {
    std::string className;
    std::wstring text;
    RECT place; // in the box's client coordinates
};
struct ShownBox {
    int result = 0;
    bool seen = false;
    RECT outer{};
    int clientWidth = 0;
    std::vector<BoxPart> parts;
};
struct BoxWatch {
    const char* caption;
    int press;
    ShownBox* shown;
    int ticks;
};
BoxWatch* watching = nullptr;

std::wstring WideText(HWND window) {
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    return text;
}

BOOL CALLBACK RecordPart(HWND child, LPARAM data) {
    auto* shown = reinterpret_cast<ShownBox*>(data);
    char className[64] = {};
    ::GetClassNameA(child, className, sizeof className);
    shown->parts.push_back({className, WideText(child), PlaceInParent(child)});
    return TRUE;
}

void CALLBACK LookForBox(HWND, UINT, UINT_PTR timer, DWORD) {
    BoxWatch& watch = *watching;
    const HWND box = ::FindWindowA("#32770", watch.caption);
    if (!box) {
        // The box never came: stop looking (about ten seconds of ticks).
        if (++watch.ticks > 200) ::KillTimer(nullptr, timer);
        return;
    }
    ::KillTimer(nullptr, timer);
    ShownBox& shown = *watch.shown;
    shown.seen = true;
    ::GetWindowRect(box, &shown.outer);
    RECT client;
    ::GetClientRect(box, &client);
    shown.clientWidth = client.right;
    ::EnumChildWindows(box, RecordPart, reinterpret_cast<LPARAM>(&shown));
    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(watch.press, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box, watch.press)));
}

template <typename Show> ShownBox ShowAndPress(const char* caption, int press, Show show) {
    ShownBox shown;
    BoxWatch watch{caption, press, &shown, 0};
    watching = &watch;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, LookForBox);
    shown.result = show();
    ::KillTimer(nullptr, timer);
    watching = nullptr;
    return shown;
}

// What a title bar needs for the whole caption: its text in the caption font, the small icon,
// three buttons (a window manager may add minimise and maximise beside close) and the frame.
int CaptionBarWidth(const char* caption) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    if (!::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return 0;
    const HFONT font = ::CreateFontIndirectA(&metrics.lfCaptionFont);
    const HDC screen = ::GetDC(nullptr);
    const HGDIOBJ previous = ::SelectObject(screen, font);
    SIZE text{};
    ::GetTextExtentPoint32A(screen, caption, static_cast<int>(std::strlen(caption)), &text);
    ::SelectObject(screen, previous);
    ::ReleaseDC(nullptr, screen);
    ::DeleteObject(font);
    return text.cx + ::GetSystemMetrics(SM_CXSMICON) + 3 * ::GetSystemMetrics(SM_CXSIZE) +
           2 * ::GetSystemMetrics(SM_CXFIXEDFRAME);
}

// The presenter's boxes: wide enough for the whole caption, and otherwise the system's box of
// the same arguments: its text, icon, buttons (in its language) and answer, its height, its
// centre, and its parts centred as they were.
TEST(Win32Box, IsWideEnoughForItsWholeCaption) {
    MAKE_FORM(form);
    ::ShowWindow(form->Handle(), SW_SHOWNORMAL);
    const struct {
        const char* caption;
        const char* body;
        unsigned style;
        int press;
        bool owned;
    } cases[] = {
        {"Make Face Completed !!!", "PFace.zvg", MB_OK | MB_ICONINFORMATION, IDOK, true},
        {"File Not Found !!!", "pic_h01.pcx", MB_OK | MB_ICONINFORMATION, IDOK, false},
        {"Pomaro", "Make your face from photo.jpg, a long enough question?",
         MB_YESNO | MB_ICONQUESTION, IDNO, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        const HWND owner = c.owned ? form->Handle() : nullptr;
        const ShownBox plain = ShowAndPress(c.caption, c.press, [&] {
            return ::MessageBoxExA(owner, c.body, c.caption, c.style, 1028);
        });
        const ShownBox shown = ShowAndPress(c.caption, c.press, [&] {
            return win32app::PresentMessageBox(owner, c.body, c.caption, c.style, 1028);
        });
        ASSERT_TRUE(plain.seen && shown.seen) << "no box appeared";
        EXPECT_EQ(plain.result, c.press);
        EXPECT_EQ(shown.result, c.press);

        const int needed = CaptionBarWidth(c.caption);
        ASSERT_GT(needed, 0);
        const int plainWidth = plain.outer.right - plain.outer.left;
        const int width = shown.outer.right - shown.outer.left;
        EXPECT_GE(width, needed) << "the system's box is " << plainWidth << " wide";
        if (plainWidth >= needed) {
            EXPECT_EQ(width, plainWidth) << "a box that fits keeps its size";
        }
        EXPECT_EQ(shown.outer.bottom - shown.outer.top, plain.outer.bottom - plain.outer.top);
        EXPECT_EQ(shown.outer.top, plain.outer.top);
        EXPECT_LE(std::abs((shown.outer.left + shown.outer.right) -
                           (plain.outer.left + plain.outer.right)),
                  1)
            << "not where the system centred its box";

        ASSERT_EQ(shown.parts.size(), plain.parts.size());
        bool hasIcon = false, hasBody = false, saysOk = false;
        for (std::size_t i = 0; i < plain.parts.size(); ++i) {
            const BoxPart &before = plain.parts[i], &after = shown.parts[i];
            SCOPED_TRACE(before.className);
            EXPECT_EQ(after.className, before.className);
            EXPECT_TRUE(after.text == before.text);
            EXPECT_EQ(after.place.top, before.place.top);
            EXPECT_EQ(after.place.bottom, before.place.bottom);
            EXPECT_EQ(after.place.right - after.place.left, before.place.right - before.place.left);
            // The same distance from the middle of the box as before.
            EXPECT_LE(std::abs((2 * after.place.left - shown.clientWidth) -
                               (2 * before.place.left - plain.clientWidth)),
                      1);
            hasIcon |= after.className == "Static" && after.text.empty();
            hasBody |= after.text == std::wstring(c.body, c.body + std::strlen(c.body));
            saysOk |= after.className == "Button" && after.text == L"\u78ba\u5b9a";
        }
        EXPECT_TRUE(hasIcon);
        EXPECT_TRUE(hasBody);
        EXPECT_EQ(saysOk, c.press == IDOK) << "the OK button of language 1028";
    }
}

} // namespace

// ---- The input scripts both choosers play, and the start on the face ----

namespace {

// The Windows keys a player presses for the model's key: Shift down around it when asked.
void PressKey(ChooserKeyCode key, bool shift) {
    struct KeyOf {
        ChooserKeyCode key;
        WORD vk;
    };
    static constexpr KeyOf keys[] = {
        {ChooserKeyCode::Left, VK_LEFT},
        {ChooserKeyCode::Right, VK_RIGHT},
        {ChooserKeyCode::Up, VK_UP},
        {ChooserKeyCode::Down, VK_DOWN},
        {ChooserKeyCode::Plus, VK_OEM_PLUS}, // "=", with Shift "+"
        {ChooserKeyCode::Minus, VK_OEM_MINUS},
        {ChooserKeyCode::KeypadPlus, VK_ADD},
        {ChooserKeyCode::KeypadMinus, VK_SUBTRACT},
        {ChooserKeyCode::Tab, VK_TAB},
        {ChooserKeyCode::Zoom, 'Z'},
        {ChooserKeyCode::Turn, 'R'},
    };
    for (const KeyOf& k : keys) {
        if (k.key != key) continue;
        if (shift)
            KeyWithShift(k.vk);
        else
            Key(k.vk);
        return;
    }
    // Other has no key of its own: nothing is pressed.
}

void AltD() {
    KeyWith(VK_MENU, 'D');
}

// One script played into a chooser running its modal loop, an event a tick.
struct ScriptVisit {
    const chooser_scripts::Script* script = nullptr;
    win32app::SquareChooserDialog* chooser = nullptr;
    std::size_t next = 0;
    bool started = false, done = false;
    int ticks = 0;
    ChooserSquare start, after;
    RECT view{};
    bool ditherBefore = false, ditherAfter = false;
};
ScriptVisit* scriptVisit = nullptr;

bool Ticked(HWND box) {
    return ::SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CALLBACK PlayScript(HWND, UINT, UINT_PTR timer, DWORD) {
    ScriptVisit& v = *scriptVisit;
    if (++v.ticks > 600) {
        ::KillTimer(nullptr, timer);
        v.done = true;
        ::PostMessageA(v.chooser->Handle(), WM_CLOSE, 0, 0);
        return;
    }
    const HWND dialog = v.chooser->Handle();
    if (!v.started) {
        // Once it is in front and its face search has answered.
        if (!::IsWindowVisible(dialog) || ::GetForegroundWindow() != dialog ||
            !v.chooser->Model().FacesKnown())
            return;
        v.started = true;
        v.start = v.chooser->Model().Square();
        ::GetClientRect(v.chooser->PhotoView(), &v.view);
        v.ditherBefore = Ticked(v.chooser->DitherBox());
        return;
    }
    if (v.script && v.next < v.script->events.size()) {
        const auto& e = v.script->events[v.next++];
        if (e.kind == chooser_scripts::Event::Kind::AltD) {
            AltD();
        } else if (e.kind == chooser_scripts::Event::Kind::Wheel) {
            const ChooserPoint at = chooser_scripts::WheelPoint(v.chooser->Model());
            PointerTo(v.chooser->PhotoView(), {LONG(at.x), LONG(at.y)});
            Wheel(e.angle);
        } else {
            PressKey(e.key, e.modifiers.shift);
        }
        return;
    }
    v.after = v.chooser->Model().Square();
    v.ditherAfter = Ticked(v.chooser->DitherBox());
    ::KillTimer(nullptr, timer);
    v.done = true;
    Key(VK_RETURN);
}

// Runs the chooser's modal loop with the script (none: straight to Enter) played into it.
std::optional<win32app::ChooserChoice> PlayInto(win32app::SquareChooserDialog& chooser,
                                                const chooser_scripts::Script* script,
                                                ScriptVisit& seen) {
    seen.script = script;
    seen.chooser = &chooser;
    scriptVisit = &seen;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 60, PlayScript);
    std::optional<win32app::ChooserChoice> choice = chooser.RunModal();
    ::KillTimer(nullptr, timer);
    scriptVisit = nullptr;
    return choice;
}

std::shared_ptr<PortraitPreview> OpenPhoto(const std::string& path) {
    std::string error;
    auto preview = PortraitPreview::Open(path, error);
    EXPECT_TRUE(preview) << error;
    return preview;
}

} // namespace

// The table the Qt chooser plays too: real keys and wheel give the model's squares, so both
// windows give the same square for the same input.
TEST(Win32Chooser, TheInputScriptsGiveTheModelsSquares) {
    {
        MAKE_FORM(probe); // skips without a display
    }
    ScratchDir dir;
    WriteFile("photo.pcx", EncodePcx(RandomPicture(640, 480, 9)));
    for (const auto& script : chooser_scripts::Scripts()) {
        SCOPED_TRACE(script.name);
        const auto preview = OpenPhoto((dir.Path() / "photo.pcx").string());
        ASSERT_TRUE(preview);
        std::unique_ptr<win32app::SquareChooserDialog> chooser(
            win32app::SquareChooserDialog::Create(nullptr, preview, dir.Path().string()));
        ASSERT_TRUE(chooser);
        ScriptVisit seen;
        const std::optional<win32app::ChooserChoice> choice = PlayInto(*chooser, &script, seen);
        ASSERT_TRUE(seen.started) << "the chooser never came to the front";
        EXPECT_EQ(CropText(seen.start), "80,0,480");
        const ChooserSquare expected = chooser_scripts::Replay(script, 640, 480, seen.start,
                                                               seen.view.right, seen.view.bottom);
        EXPECT_EQ(CropText(seen.after), CropText(expected));
        bool altD = false;
        for (const auto& e : script.events)
            altD = altD || e.kind == chooser_scripts::Event::Kind::AltD;
        EXPECT_EQ(seen.ditherAfter, altD ? !seen.ditherBefore : seen.ditherBefore);
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->square, seen.after);
    }
}

// The astronaut portrait python3-skimage ships: the chooser moves the square to her face as
// the command line frames it, and Enter makes what `pomaro-cli portrait` makes by default.
TEST(Win32Chooser, StartsOnTheFaceAndMakesWhatTheCommandLineMakes) {
    { MAKE_FORM(probe); }
    const std::string astronaut = "Z:/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
    std::vector<std::uint8_t> bytes;
    std::string error;
    PortraitFailure failure;
    if (!ReadPortraitPicture(astronaut, bytes, error, failure))
        GTEST_SKIP() << astronaut << " is absent (python3-skimage)";
    if (!faces::Available()) GTEST_SKIP() << "built without the face finder";
    PortraitFiles cli;
    const PortraitResult made = MakePortraitFiles(bytes.data(), bytes.size(), astronaut, {}, cli);
    ASSERT_TRUE(made.ok) << made.error;
    ASSERT_EQ(made.faces.size(), 1u);
    ScratchDir dir;
    const auto preview = OpenPhoto(astronaut);
    ASSERT_TRUE(preview);
    std::unique_ptr<win32app::SquareChooserDialog> chooser(
        win32app::SquareChooserDialog::Create(nullptr, preview, dir.Path().string()));
    ASSERT_TRUE(chooser);
    ScriptVisit seen;
    const std::optional<win32app::ChooserChoice> choice = PlayInto(*chooser, nullptr, seen);
    ASSERT_TRUE(seen.started);
    EXPECT_EQ(CropText(seen.start), CropText({made.square[0], made.square[1], made.square[2]}));
    EXPECT_EQ(Text(chooser->FaceLine()), "The face found.");
    ASSERT_TRUE(choice);
    const PortraitResult written =
        WriteChosenPortraits(astronaut, choice->square, choice->dither, choice->turns);
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(ReadFile("pic_h01.pcx"), cli.large);
    EXPECT_EQ(ReadFile("pic_h02.pcx"), cli.small);
}
