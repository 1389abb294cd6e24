// The shell's dialogs, the program's folder and the settings file, for the Windows window.
#include "app/win32/shell.h"

#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/photo_kinds.h"

namespace win32app {

// The help text takes its list of photo kinds from platform::PhotoKindNames, so a kind added there
// appears here with no change to this text.
std::string UsageText() {
    return "pomaro [FOLDER] [PICTURE]\n\n"
           "Starts the window in the game's FOLDER: the folder given, else the folder pomaro.exe "
           "is in (unzip it into the game's folder), or the current folder when it holds the "
           "game's portraits or face pack.\n\n"
           "A PICTURE (a photo: " +
           platform::PhotoKindNames() +
           ") opens the square chooser at once; Enter then makes the face. A photo can also be "
           "dropped on the window, or opened with \"Face from a photo\" in the window's menu: "
           "right-click the window or its title bar. \"Earlier portraits back\" there puts the "
           "portraits kept before the last ones back.";
}

// Builds the list that OpenPictureDialog passes as lpstrFilter: pairs of a label and its patterns.
// With extensions "a" and "b" the patterns become "*.a;*.b", because only the first pattern goes
// without a leading semicolon.
std::string PictureFilter() {
    std::string patterns;
    for (const std::string& extension : platform::PhotoExtensions())
        patterns += (patterns.empty() ? "*." : ";*.") + extension;
    // "Pictures" comes first, so nFilterIndex 1 in OpenPictureDialog opens the dialog on it.
    std::string filter = "Pictures";
    filter += '\0';
    filter += patterns;
    filter += '\0';
    filter += "All files";
    filter += '\0';
    filter += "*.*";
    filter += '\0';
    return filter; // the string's own NUL ends the list
}

// The first call measures. With a length of -1 the count includes the terminating NUL, so "abc"
// gives 4. The buffer is filled, then cut to 3 characters. A conversion that fails gives a count
// of 0 and an empty result.
std::wstring Utf16(const char* text) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

namespace {

// Longer than any path Windows takes, in bytes of UTF-8 (the programs' code page).
constexpr DWORD kLongestPath = 32768 * 3;

// A name from a wide call as the narrow calls take it.
std::string NarrowName(const wchar_t* name) {
    return platform::NameOf(std::filesystem::path(name));
}

} // namespace

// The buffer starts zeroed, so the dialog opens with no file name filled in. A cancel and a failed
// dialog both give an empty string. OFN_NOCHANGEDIR leaves the process's current folder as it was.
std::string OpenPictureDialog(HWND owner) {
    std::vector<char> picture(kLongestPath);
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    // lpstrFilter points into this string, so it has to outlive the GetOpenFileNameA call; it
    // lives until the function returns.
    const std::string filter = PictureFilter();
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = picture.data();
    dialog.nMaxFile = kLongestPath;
    dialog.lpstrTitle = "Face from a photo";
    dialog.Flags =
        OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_NOCHANGEDIR;
    return ::GetOpenFileNameA(&dialog) ? std::string(picture.data()) : std::string();
}

std::string BrowseForGameFolder(HWND owner) {
    // The dialog of the new style needs COM on this thread.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    char name[MAX_PATH] = {};
    BROWSEINFOA browse{};
    browse.hwndOwner = owner;
    browse.pszDisplayName = name;
    browse.lpszTitle = "Where is the game? Choose its folder; Pomaro makes the face there.";
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    std::string folder;
    // The shell allocates the chosen item list, and it is freed with CoTaskMemFree. A folder with
    // no file-system path makes SHGetPathFromIDListEx fail and leaves the result empty. The wide
    // call takes paths up to 32768 characters, which the MAX_PATH display-name buffer could not
    // hold.
    if (const PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderA(&browse)) {
        std::vector<wchar_t> path(32768);
        if (::SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()),
                                    GPFIDL_DEFAULT))
            folder = NarrowName(path.data());
        ::CoTaskMemFree(chosen);
    }
    if (SUCCEEDED(com)) ::CoUninitialize();
    return folder;
}

// GetModuleFileNameA returns the buffer's size when it truncates, so a length below the size means
// the whole name came back. The buffer doubles: 260, 520, … 16640, 33280. Past 32768 a name that
// is still truncated gives an empty result. "C:\Games\pomaro.exe" gives "C:\Games".
std::string ProgramFolder() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) break;
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
    std::string folder(path.data());
    const std::size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

// An empty result makes the load and store functions below do nothing, since each checks for an
// empty file name first.
std::string SettingsFile() {
    wchar_t appData[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)) ||
        !appData[0])
        return {};
    return NarrowName(appData) + "\\Pomaro\\pomaro.ini";
}

// A missing file or key gives the default "", so the result is empty. A longer value comes back
// cut to kLongestPath - 1 bytes. This reads the same section and key that StoreRememberedFolder
// writes.
std::string LoadRememberedFolder(const std::string& settingsFile) {
    if (settingsFile.empty()) return {};
    std::vector<char> folder(kLongestPath);
    ::GetPrivateProfileStringA("Pomaro", "GameFolder", "", folder.data(), kLongestPath,
                               settingsFile.c_str());
    return folder.data();
}

std::string LoadSetting(const std::string& settingsFile, const char* key) {
    if (settingsFile.empty()) return {};
    std::vector<char> value(kLongestPath);
    ::GetPrivateProfileStringA("Pomaro", key, "", value.data(), kLongestPath, settingsFile.c_str());
    return value.data();
}

// Only the last folder of the path is created (…\Pomaro). CreateDirectoryA's result is not
// checked, so a folder that already exists does not stop the write. Only backslashes are searched,
// as SettingsFile builds the name with them.
void StoreSetting(const std::string& settingsFile, const char* key, const std::string& value) {
    if (settingsFile.empty()) return;
    const std::size_t slash = settingsFile.find_last_of('\\');
    if (slash != std::string::npos)
        ::CreateDirectoryA(settingsFile.substr(0, slash).c_str(), nullptr);
    ::WritePrivateProfileStringA("Pomaro", key, value.c_str(), settingsFile.c_str());
}

// Works like StoreSetting with the key "GameFolder", so LoadSetting(file, "GameFolder") reads the
// same value.
void StoreRememberedFolder(const std::string& settingsFile, const std::string& folder) {
    if (settingsFile.empty()) return;
    const std::size_t slash = settingsFile.find_last_of('\\');
    if (slash != std::string::npos)
        ::CreateDirectoryA(settingsFile.substr(0, slash).c_str(), nullptr);
    ::WritePrivateProfileStringA("Pomaro", "GameFolder", folder.c_str(), settingsFile.c_str());
}

} // namespace win32app
