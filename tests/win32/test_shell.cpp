// The Windows window's settings file and program folder, under Wine.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixtures.h"

#include "app/win32/shell.h"
#include "platform/files.h"
#include "platform/photo_kinds.h"

#include <commctrl.h>
#include <shlobj.h>

namespace {

namespace fs = std::filesystem;

// A folder kept in the settings file comes back at the next start as it was, however it is
// spelt; the settings file's folder is made on the way. No file, no folder.
TEST(Win32Settings, KeepTheChosenGameFolderForTheNextStart) {
    testing_support::ScratchDir dir;
    const std::string settings = (dir.Path() / "Pomaro" / "pomaro.ini").string();
    EXPECT_EQ(win32app::LoadRememberedFolder(settings), "");
    // Names outside the ANSI code page too: the programs' names are UTF-8.
    for (const char* folder :
         {"C:\\Games\\The Game", "Z:\\tmp\\x=y;[z]", "D:\\", "C:\\遊戲\\Игра café"}) {
        SCOPED_TRACE(folder);
        win32app::StoreRememberedFolder(settings, folder);
        EXPECT_EQ(win32app::LoadRememberedFolder(settings), folder);
    }
    EXPECT_EQ(win32app::LoadRememberedFolder(""), "");
}

// The settings live under the user's application data; the program's folder is the one its
// .exe lies in.
TEST(Win32Settings, LiveUnderTheUsersApplicationData) {
    const char* appData = std::getenv("APPDATA");
    ASSERT_NE(appData, nullptr);
    EXPECT_EQ(win32app::SettingsFile(), std::string(appData) + "\\Pomaro\\pomaro.ini");
    EXPECT_TRUE(
        fs::is_regular_file(fs::path(win32app::ProgramFolder()) / "pomaro_win32_tests.exe"));
}

// A shown window for the system's dialogs to belong to; null when none can be made.
HWND NewOwner() {
    return ::CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                             nullptr, ::GetModuleHandleA(nullptr), nullptr);
}

// The system's Open dialog, seen from a thread timer inside its modal loop: its filter, then
// a name typed as a keyboard types it and Enter.
struct OpenDialogVisit {
    std::wstring file;
    std::string filter;
    bool seen = false;
    int ticks = 0;
};
OpenDialogVisit* openVisit = nullptr;

BOOL CALLBACK FindOpenDialog(HWND window, LPARAM found) {
    char className[16] = {}, caption[64] = {};
    ::GetClassNameA(window, className, sizeof className);
    ::GetWindowTextA(window, caption, sizeof caption);
    if (std::string(className) != "#32770" || std::string(caption) != "Face from a photo")
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

void CALLBACK TypeIntoOpenDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    OpenDialogVisit& v = *openVisit;
    HWND dialog = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindOpenDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog || ::GetForegroundWindow() != dialog) {
        if (++v.ticks > 200) ::KillTimer(nullptr, timer);
        return;
    }
    ::KillTimer(nullptr, timer);
    v.seen = true;
    char filter[128] = {};
    ::SendMessageA(::GetDlgItem(dialog, 0x470), WM_GETTEXT, sizeof filter,
                   reinterpret_cast<LPARAM>(filter)); // the dialog's file-type box, cmb1
    v.filter = filter;
    std::vector<INPUT> keys;
    for (const wchar_t c : v.file + L"\r") {
        INPUT key{};
        key.type = INPUT_KEYBOARD;
        if (c == L'\r') {
            key.ki.wVk = VK_RETURN;
        } else {
            key.ki.wScan = static_cast<WORD>(c);
            key.ki.dwFlags = KEYEVENTF_UNICODE;
        }
        keys.push_back(key);
        key.ki.dwFlags |= KEYEVENTF_KEYUP;
        keys.push_back(key);
    }
    ::SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
}

// "Face from a photo…" asks the system's Open dialog for pictures and gets the one chosen,
// whatever characters its name and folder hold.
TEST(Win32Shell, TheOpenDialogOffersPicturesAndGivesTheOneChosen) {
    testing_support::ScratchDir dir;
    fs::create_directory(dir.Path() / u8"遊戲");
    for (const fs::path& name : {fs::path("face.png"), fs::path(u8"遊戲") / u8"写真 café.png"}) {
        SCOPED_TRACE(platform::NameOf(name));
        testing_support::WriteFile(dir.Path() / name, testing_support::Bytes{1, 2, 3});
        const HWND owner = NewOwner();
        if (!owner) GTEST_SKIP() << "no window could be made (error " << ::GetLastError() << ")";
        OpenDialogVisit visit;
        visit.file = (dir.Path() / name).wstring();
        openVisit = &visit;
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, TypeIntoOpenDialog);
        const std::string chosen = win32app::OpenPictureDialog(owner);
        ::KillTimer(nullptr, timer);
        openVisit = nullptr;
        ::DestroyWindow(owner);
        ASSERT_TRUE(visit.seen) << "no Open dialog captioned \"Face from a photo\"";
        EXPECT_EQ(visit.filter, "Pictures");
        std::error_code error;
        EXPECT_TRUE(fs::equivalent(platform::PathOf(chosen), dir.Path() / name, error)) << chosen;
    }
}

// The folder dialog, seen from a thread timer inside its modal loop: a folder chosen by its
// wide name, then OK.
struct FolderDialogVisit {
    std::wstring folder;
    bool seen = false;
    int ticks = 0;
};
FolderDialogVisit* folderVisit = nullptr;

BOOL CALLBACK FindAnyDialog(HWND window, LPARAM found) {
    char className[16] = {};
    ::GetClassNameA(window, className, sizeof className);
    if (std::string(className) != "#32770" || !::IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// The text of the item a tree view shows chosen; empty without one.
std::wstring SelectedTreeText(HWND tree) {
    if (!tree) return {};
    const auto item =
        reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item) return {};
    wchar_t text[260] = {};
    TVITEMW query{};
    query.mask = TVIF_TEXT;
    query.hItem = item;
    query.pszText = text;
    query.cchTextMax = 260;
    if (!::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query))) return {};
    return text;
}

void CALLBACK ChooseInFolderDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    FolderDialogVisit& v = *folderVisit;
    HWND dialog = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindAnyDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) {
        if (++v.ticks > 200) ::KillTimer(nullptr, timer);
        return;
    }
    v.seen = true;
    // The dialog may still be filling its tree and choosing its own first folder: ask for the
    // folder again on each tick until the tree shows it chosen, and only then press OK.
    const HWND tree = ::FindWindowExW(dialog, nullptr, L"SysTreeView32", nullptr);
    if (SelectedTreeText(tree) != v.folder.substr(v.folder.find_last_of(L"\\/") + 1)) {
        ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE,
                       reinterpret_cast<LPARAM>(v.folder.c_str()));
        if (++v.ticks <= 200) return;
    }
    ::KillTimer(nullptr, timer);
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
}

// "Where is the game?" gives the folder chosen, whatever characters its name holds.
TEST(Win32Shell, TheFolderDialogGivesTheFolderChosen) {
    testing_support::ScratchDir dir;
    const fs::path game = dir.Path() / u8"遊戲";
    fs::create_directory(game);
    const HWND owner = NewOwner();
    if (!owner) GTEST_SKIP() << "no window could be made (error " << ::GetLastError() << ")";
    FolderDialogVisit visit;
    visit.folder = game.wstring();
    folderVisit = &visit;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, ChooseInFolderDialog);
    const std::string chosen = win32app::BrowseForGameFolder(owner);
    ::KillTimer(nullptr, timer);
    folderVisit = nullptr;
    ::DestroyWindow(owner);
    ASSERT_TRUE(visit.seen) << "no folder dialog";
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(platform::PathOf(chosen), game, error)) << chosen;
}

// The Open dialog's filter and the usage box name the photo kinds of the one table.
TEST(Win32Shell, ThePhotoKindsComeFromTheTable) {
    const std::string filter = win32app::PictureFilter();
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < filter.size();) {
        const std::size_t end = filter.find('\0', at);
        parts.push_back(filter.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0], "Pictures");
    std::string patterns;
    for (const std::string& extension : platform::PhotoExtensions())
        patterns += (patterns.empty() ? "*." : ";*.") + extension;
    EXPECT_EQ(parts[1], patterns);
    EXPECT_NE(parts[1].find("*.heic"), std::string::npos);
    EXPECT_EQ(parts[2], "All files");
    EXPECT_EQ(parts[3], "*.*");
    EXPECT_NE(win32app::UsageText().find(platform::PhotoKindNames()), std::string::npos);
}

} // namespace
