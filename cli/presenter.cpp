// Message boxes as lines of text.
#include "cli/presenter.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/messagebox.h"

namespace cli {

namespace {

// Boxes that are not system-modal wait here in arrival order until FlushBoxes prints and clears
// them.
std::vector<platform::MessageBoxRequest> PendingBoxes;
// Counts the system-modal boxes already printed.
std::size_t Reports = 0;

std::string BoxLine(const platform::MessageBoxRequest& box) {
    std::string body = box.body;
    // Only trailing newlines and carriage returns of the body are dropped, so "Done.\r\n" prints
    // as "Done.".
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
        body.pop_back();
    return Printable(box.caption) + ": " + Printable(body);
}

int Present(const platform::MessageBoxRequest& box) {
    if (box.style & platform::MB_SYSTEMMODAL) {
        std::fprintf(stderr, "%s\n", BoxLine(box).c_str());
        ++Reports;
    } else {
        PendingBoxes.push_back(box);
    }
    // Every box gets OK as its answer, whether it was printed or queued.
    return platform::IDOK;
}

} // namespace

void InstallPresenter() {
    platform::SetMessageBoxPresenter(Present);
}

std::size_t LibraryReports() {
    return Reports;
}

void FlushBoxes(bool completed) {
    for (const auto& box : PendingBoxes)
        std::fprintf(completed ? stdout : stderr, "%s\n", BoxLine(box).c_str());
    // Clearing means a second call prints nothing new.
    PendingBoxes.clear();
}

} // namespace cli
