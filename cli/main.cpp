// pomaro-cli: the face maker's two commands without a window, and a look inside pictures and
// face packs. Dispatch, usage and help all come from the one command table below.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/guard.h"
#include "cli/cli.h"
#include "cli/presenter.h"
#include "core/libdata.h"
#include "platform/system.h"

namespace cli {

namespace {

// The way from a photo to the face comes first: it is what most players want.
const Command* const kCommands[] = {&kPortraitCommand, &kMakeCommand,    &kResetCommand,
                                    &kRestoreCommand,  &kInfoCommand,    &kRenderCommand,
                                    &kDumpCommand,     &kPreviewCommand, &kContextCommand};

// The first line of a command's help: its line in the general usage.
std::string Summary(const Command& command) {
    const char* end = std::strchr(command.help, '\n');
    return end ? std::string(command.help, end) : std::string(command.help);
}

std::string GeneralUsage() {
    std::string text = "usage: pomaro-cli COMMAND [ARGS]\n";
    for (const Command* command : kCommands) {
        std::string line = std::string("  ") + command->synopsis;
        line.resize(std::max<std::size_t>(line.size() + 2, 39), ' ');
        text += line + Summary(*command) + "\n";
    }
    return text + "Every command takes --help; -- ends the options.\n";
}

std::string CommandHelp(const Command& command) {
    return std::string("usage: pomaro-cli ") + command.synopsis + "\n" + command.help;
}

// --help or -h among a command's options (before any --).
bool WantsHelp(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (arg == "--") return false;
        if (arg == "--help" || arg == "-h") return true;
    }
    return false;
}

int RunContext(const std::vector<std::string>& args) {
    if (!args.empty()) return UsageError(kContextCommand, "context takes no arguments");
    const LIBDATA& c = LibContext;
    std::printf("screenWidth=%d\nscreenHeight=%d\nscreenBpp=%d\n", c.screenWidth, c.screenHeight,
                c.screenBpp);
    std::printf("computerName=%s\nuserName=%s\n", Printable(c.computerName).c_str(),
                Printable(c.userName).c_str());
    const platform::MemoryStatus& m = c.memInfo;
    std::printf(
        "memInfo.length=%u\nmemInfo.memoryLoad=%u\nmemInfo.totalPhys=%u\nmemInfo.availPhys=%u\n"
        "memInfo.totalPageFile=%u\nmemInfo.availPageFile=%u\nmemInfo.totalVirtual=%u\n"
        "memInfo.availVirtual=%u\n",
        m.length, m.memoryLoad, m.totalPhys, m.availPhys, m.totalPageFile, m.availPageFile,
        m.totalVirtual, m.availVirtual);
    for (const StdColorEntry& e : StdColors)
        std::printf("%s=0x%X\n", e.name, *e.value);
    return kExitDone;
}

int Dispatch(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(GeneralUsage().c_str(), stderr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (name == "--help" || name == "-h" || name == "help") {
        std::fputs(GeneralUsage().c_str(), stdout);
        return kExitDone;
    }
    for (const Command* command : kCommands) {
        if (name != command->name) continue;
        if (WantsHelp(args)) {
            std::fputs(CommandHelp(*command).c_str(), stdout);
            return kExitDone;
        }
        return command->run(args);
    }
    Complain("unknown command: " + Printable(name));
    std::fputs(GeneralUsage().c_str(), stderr);
    return kExitUsage;
}

} // namespace

const Command kContextCommand = {
    "context", "context",
    "what the library context learned at start\n"
    "Prints the screen, the computer and user names, the memory figures and the 32 standard\n"
    "colours.\n",
    RunContext};

int UsageError(const Command& command, const std::string& message) {
    Complain(message);
    std::fputs(CommandHelp(command).c_str(), stderr);
    return kExitUsage;
}

} // namespace cli

int main(int argc, char** argv) {
    platform::UseUtf8Console();
    cli::InstallPresenter();
    int status = cli::kExitError;
    // Whatever escapes a command is shown as the window would show it (a line on standard
    // error, after the command's own boxes) and ends the run with status 2.
    const bool ran = app::RunCommand({}, [&] { status = cli::Dispatch(argc, argv); });
    cli::FlushBoxes(false);
    if (!ran) status = cli::kExitError;
    // A line lost on standard output is a failed command.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        cli::Complain(std::string("cannot write standard output") +
                      (errno ? std::string(": ") + std::strerror(errno) : ""));
        return cli::kExitError;
    }
    return status;
}
