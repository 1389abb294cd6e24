// pomaro.exe: the face maker's window on Windows.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/guard.h"
#include "app/pictureface.h"
#include "core/libdata.h"
#include "platform/exception.h"
#include "platform/messagebox.h"

// Last: windows.h defines MB_OK, IDOK and others as macros.
#include "app/win32/form.h"

// The library context is built during static initialisation, before WinMain. Nothing in the
// window reads it, so this pointer (of external linkage, which the compiler must keep) is what
// links its module into the program.
extern const LIBDATA* const PomaroLibraryContext;
const LIBDATA* const PomaroLibraryContext = &LibContext;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    platform::SetMessageBoxPresenter([](const platform::MessageBoxRequest& box) {
        return win32app::PresentMessageBox(static_cast<HWND>(box.owner), box.body.c_str(),
                                           box.caption.c_str(), box.style, box.languageId);
    });
    win32app::TForm1::SetPortraitWriter(PortraitsFromPicture);
    const LaunchRequest launch =
        ParseLaunchArguments(std::vector<std::string>(__argv + 1, __argv + __argc));
    EnterGameFolder(launch);
    return app::RunProgram(win32app::ErrorDisplayOf(nullptr), [instance, &launch] {
        win32app::TForm1* form = win32app::TForm1::Create(instance);
        if (!form) {
            const DWORD error = ::GetLastError();
            char text[128];
            wsprintfA(text, "The window cannot be created (error %lu).", error);
            ::MessageBoxA(nullptr, text, "Pomaro", MB_OK | MB_ICONSTOP);
            return;
        }
        ::ShowWindow(form->Handle(), SW_SHOWNORMAL);
        ::UpdateWindow(form->Handle());
        ::SetFocus(form->Button1());
        // A file dropped on the program's icon arrives as its command line.
        if (!launch.picture.empty()) form->OpenPicture(launch.picture);
        win32app::RunMessageLoop(form->Handle());
        delete form;
    });
}
