// What the window program's application object does for its forms and commands: it knows the
// main window, which owns every box, shows exceptions in the standard error display, and keeps
// a command's exception from crossing the event loop.
#pragma once

#include <QWidget>
#include <functional>

#include "platform/exception.h"
#include "platform/messagebox.h"

class QApplication;

namespace qtapp {

// The main window: the first form created. Null before it exists and after it is gone.
QWidget* MainWindow();
void SetMainWindow(QWidget* window);
// The main window as the handle that the commands pass to their message boxes.
platform::WindowHandle ApplicationWindow();
// The live widget a handle names, or null when it names none.
QWidget* WidgetFromHandle(platform::WindowHandle handle);

// The standard error display: the exception's message in a box captioned "Pomaro" with the
// error icon and one OK button, owned by the main window.
void ShowException(const platform::Exception& error);

// Runs one command of the window. Any exception it raises is shown by the error display and
// ends there, so the window stays usable; Qt's event handling never sees it.
void RunCommand(const std::function<void()>& command);

// Runs the program's body (create the main window, run the loop). A platform::Exception that
// escapes it is shown by the error display; the result is 0 either way. Other exceptions pass.
int RunProgram(const std::function<void()>& body);

// Labels the standard buttons in the user's language when Qt has a translation for it.
void InstallSystemTranslations(QApplication& app);

} // namespace qtapp
