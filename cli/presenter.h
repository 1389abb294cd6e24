// The message-box presenter of pomaro-cli: every box becomes one line, CAPTION: BODY.
#pragma once

#include <cstddef>

namespace cli {

// Installs the presenter. The face maker's boxes wait until the command has ended (see
// FlushBoxes); library reports go to standard error at once.
void InstallPresenter();

// Library reports shown so far: a failure the library has already reported needs no second
// line.
std::size_t LibraryReports();

// Prints the waiting boxes: on standard output when the command completed, else on standard
// error.
void FlushBoxes(bool completed);

} // namespace cli
