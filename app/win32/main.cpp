// pomaro.exe: the face maker's window on Windows.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/gamefolder.h"
#include "app/guard.h"
#include "app/pictureface.h"
#include "core/libdata.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "platform/messagebox.h"

// Last: windows.h defines MB_OK, IDOK and others as macros.
#include "app/win32/form.h"
#include "app/win32/shell.h"

// The library context is built during static initialisation, before WinMain. Nothing in the
// window reads it, so this pointer (of external linkage, which the compiler must keep) is what
// links its module into the program.
extern const LIBDATA* const PomaroLibraryContext;
const LIBDATA* const PomaroLibraryContext = &LibContext;

namespace {

// The Windows hooks of the game-folder choice: the program's folder, the settings file under
// the user's application data, the system's folder dialog.
GameFolderHooks WindowsGameFolderHooks() {
    GameFolderHooks hooks;
    hooks.programFolder = win32app::ProgramFolder;
    hooks.loadRemembered = [] { return win32app::LoadRememberedFolder(win32app::SettingsFile()); };
    hooks.storeRemembered = [](const std::string& folder) {
        win32app::StoreRememberedFolder(win32app::SettingsFile(), folder);
    };
    hooks.askFolder = [](const std::string&) { return win32app::BrowseForGameFolder(nullptr); };
    return hooks;
}

// Working in the folder above its own is said once per folder, so the player knows where the
// face goes and that the program may live in the game's folder itself.
void TellParentFolderOnce(const std::string& folder) {
    const std::string settings = win32app::SettingsFile();
    if (win32app::LoadSetting(settings, "ToldParentFolder") == folder) return;
    ::MessageBoxA(nullptr, ProgramParentNotice(folder).c_str(), "Pomaro",
                  MB_OK | MB_ICONINFORMATION);
    win32app::StoreSetting(settings, "ToldParentFolder", folder);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    platform::SetMessageBoxPresenter([](const platform::MessageBoxRequest& box) {
        return win32app::PresentMessageBox(static_cast<HWND>(box.owner), box.body.c_str(),
                                           box.caption.c_str(), box.style, box.languageId);
    });
    const std::vector<std::string> arguments(__argv + 1, __argv + __argc);
    // A program without a console answers --help in a box, as Windows programs do.
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h" || argument == "/?") {
            ::MessageBoxA(nullptr, win32app::UsageText().c_str(), "Pomaro",
                          MB_OK | MB_ICONINFORMATION);
            return 0;
        }
    }
    LaunchRequest launch = ParseLaunchArguments(arguments);
    // A picture that cannot be opened is said at once, before any other question.
    if (!launch.picture.empty()) {
        const std::string problem = LaunchPictureProblem(launch.picture);
        if (!problem.empty()) {
            ::MessageBoxA(nullptr, problem.c_str(), "Pomaro", MB_OK | MB_ICONSTOP);
            launch.picture.clear();
        }
    }
    std::error_code error;
    const std::string current = platform::NameOf(std::filesystem::current_path(error));
    const GameFolderHooks hooks = WindowsGameFolderHooks();
    const GameFolderChoice choice = ChooseGameFolder(launch, current, hooks);
    launch.folder = choice.folder;
    EnterGameFolder(launch);
    if (choice.origin == GameFolderOrigin::ProgramParent) TellParentFolderOnce(choice.folder);
    return app::RunProgram(win32app::ErrorDisplayOf(nullptr), [instance, &launch, &choice, &hooks] {
        win32app::TForm1* form = win32app::TForm1::Create(instance);
        if (!form) {
            const DWORD error = ::GetLastError();
            char text[128];
            wsprintfA(text, "The window cannot be created (error %lu).", error);
            ::MessageBoxA(nullptr, text, "Pomaro", MB_OK | MB_ICONSTOP);
            return;
        }
        form->SetGameFolder(choice, hooks);
        ::ShowWindow(form->Handle(), SW_SHOWNORMAL);
        ::UpdateWindow(form->Handle());
        ::SetFocus(form->Button1());
        // A file dropped on the program's icon arrives as its command line.
        if (!launch.picture.empty()) form->OpenPicture(launch.picture);
        win32app::RunMessageLoop(form->Handle());
        delete form;
    });
}
