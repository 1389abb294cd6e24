// The message-box presenter of the window program: real, modal Qt message boxes.
#pragma once

#include <QString>

#include "platform/messagebox.h"

namespace qtapp {

// Shows the request as a modal QMessageBox with one OK button (Yes and No for MB_YESNO) and
// waits for it to close.
// Owner: the widget the request names, else the main window. A system-modal request blocks
// the whole application. Returns IDOK, IDYES or IDNO, or 0 when there is no application.
int PresentMessageBox(const platform::MessageBoxRequest& request);

void InstallMessageBoxPresenter();

// The width a box needs to show its whole caption in the window manager's title bar.
int CaptionWidth(const QString& caption);

// The OK button's label for a language id; empty means the user's own language. Language
// 1028 gets Qt's Traditional Chinese label when that translation is installed and a font can
// draw it (without one the label would show as empty boxes).
QString OkButtonText(unsigned languageId);

} // namespace qtapp
