// The process-wide message-box presenter.
#include "platform/messagebox.h"

#include <utility>

namespace platform {

namespace {
MessageBoxPresenter& CurrentPresenter() {
    // Built on first use, so it exists whatever the order of static initialisation; it starts
    // empty.
    static MessageBoxPresenter presenter;
    return presenter;
}
} // namespace

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter) {
    // The previous presenter is handed back, so a caller can put it back later.
    return std::exchange(CurrentPresenter(), std::move(presenter));
}

int ShowMessageBox(WindowHandle owner, const std::string& body, const std::string& caption,
                   unsigned style, unsigned languageId) {
    const MessageBoxPresenter& presenter = CurrentPresenter();
    // An empty presenter answers 0, the same as a box that could not be shown.
    if (!presenter) return 0;
    return presenter(MessageBoxRequest{owner, body, caption, style, languageId});
}

} // namespace platform
