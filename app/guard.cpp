// Running a command with whatever escapes it shown in the error display.
#include "app/guard.h"

#include <new>

#include "platform/exception.h"

namespace app {

// Turns whatever escapes a command into a message box. EscapedMessage rethrows the captured
// exception only to sort it by type. RunCommand reports anything and returns false. RunProgram
// reports only platform::Exception and lets other exceptions propagate.
std::string EscapedMessage(std::exception_ptr error) {
    try {
        // A null exception_ptr, like an unknown exception type, ends at "Unknown error".
        if (error) std::rethrow_exception(error);
    } catch (const platform::Exception& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "Unknown error";
}

void ShowError(const ErrorDisplay& display, std::string message) {
    // The full stop is added only when asked for, to a non-empty message not already ending in
    // one.
    if (display.endWithFullStop && !message.empty() && message.back() != '.') message += '.';
    platform::ShowMessageBox(display.owner, message, "Pomaro",
                             platform::MB_OK | platform::MB_ICONERROR, 0);
}

bool RunCommand(const ErrorDisplay& display, const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (...) {
        ShowError(display, EscapedMessage(std::current_exception()));
    }
    return false;
}

int RunProgram(const ErrorDisplay& display, const std::function<void()>& body) {
    try {
        body();
    } catch (const platform::Exception& error) {
        ShowError(display, error.Message());
    }
    // Returns 0 even after an error was shown.
    return 0;
}

} // namespace app
