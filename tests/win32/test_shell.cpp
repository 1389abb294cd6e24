// The Windows window's settings file and program folder, under Wine.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/fixtures.h"

#include "app/win32/shell.h"

namespace {

namespace fs = std::filesystem;

// A folder kept in the settings file comes back at the next start as it was, however it is
// spelt; the settings file's folder is made on the way. No file, no folder.
TEST(Win32Settings, KeepTheChosenGameFolderForTheNextStart) {
    testing_support::ScratchDir dir;
    const std::string settings = (dir.Path() / "Pomaro" / "pomaro.ini").string();
    EXPECT_EQ(win32app::LoadRememberedFolder(settings), "");
    for (const char* folder : {"C:\\Games\\The Game", "Z:\\tmp\\x=y;[z]", "D:\\"}) {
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

} // namespace
