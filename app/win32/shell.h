// What the Windows window asks of the shell: a picture from the file dialog, a folder from the
// folder dialog, the program's own folder, and the game folder kept in a settings file under
// the user's application data for the next start.
#pragma once

// Free of the project's headers: the shell's header declares an IMAGEINFO of its own, which the
// image loader's would clash with.
#include <windows.h>

#include <string>

namespace win32app {

// UTF-16 of a UTF-8 text, for the wide calls (menu labels with "…").
std::wstring Utf16(const char* text);

// The system's Open dialog for pictures (the kinds the portrait maker reads); empty when the
// player cancels.
std::string OpenPictureDialog(HWND owner);

// The system's folder dialog, asking for the game's folder; empty when the player cancels.
std::string BrowseForGameFolder(HWND owner);

// The folder pomaro.exe lies in.
std::string ProgramFolder();

// The settings file: %APPDATA%\Pomaro\pomaro.ini; empty when there is no application data.
std::string SettingsFile();
// The game folder chosen at an earlier start, or empty; and keeping a new choice.
std::string LoadRememberedFolder(const std::string& settingsFile);
void StoreRememberedFolder(const std::string& settingsFile, const std::string& folder);
// Any other value of the settings file, or empty; and keeping one.
std::string LoadSetting(const std::string& settingsFile, const char* key);
void StoreSetting(const std::string& settingsFile, const char* key, const std::string& value);

// What `pomaro --help` shows, in a box: how to start the window.
std::string UsageText();

// The Open dialog's filter: the photo kinds' extensions, then all files, each part ended by a
// NUL and the whole by a second.
std::string PictureFilter();

} // namespace win32app
