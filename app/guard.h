// One way for every front end (the Qt window, the Win32 window, pomaro-cli) to run a command
// and show what escaped it, through the message-box seam.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "platform/messagebox.h"

namespace app {

// How a front end's standard error display words and places an escaped error: a box captioned
// "Pomaro" with the error icon and one OK button, owned by owner.
struct ErrorDisplay {
    platform::WindowHandle owner = nullptr;
    bool endWithFullStop = false; // the Win32 display ends the message with a full stop
};

// The text the error display shows for an exception: the platform's message, "Out of memory"
// for an allocation that failed, what() of any other standard exception, else "Unknown error".
std::string EscapedMessage(std::exception_ptr error);

// Shows the message in the error display.
void ShowError(const ErrorDisplay& display, std::string message);

// Runs a command. Any exception that escapes it is shown in the error display and goes no
// further, so a window stays usable and a command-line run can end with its status. Returns
// true when the command ran to its end.
bool RunCommand(const ErrorDisplay& display, const std::function<void()>& command);

// Runs a program's body (create the main window, run its loop). A platform::Exception that
// escapes it is shown in the error display; any other exception is not the program's to
// show and passes. Returns 0.
int RunProgram(const ErrorDisplay& display, const std::function<void()>& body);

} // namespace app
