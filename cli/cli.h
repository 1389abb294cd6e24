// What the commands of pomaro-cli share: the command table's row, exit statuses, argument
// parsing, checked output and the names it prints.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "image/animation_gif.h"

namespace cli {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitError = 2;
constexpr int kExitUsage = 64;

// One command: its name, its arguments as the usage shows them, what it does (the first line
// of its help is also its line in the general usage), and the code that runs it with the
// arguments after its name.
struct Command {
    const char* name;
    const char* synopsis;
    const char* help;
    int (*run)(const std::vector<std::string>& args);
};

// The commands by subject.
extern const Command kMakeCommand, kResetCommand, kRestoreCommand, kPreviewCommand;
extern const Command kInfoCommand, kRenderCommand, kDumpCommand;
extern const Command kContextCommand;
extern const Command kPortraitCommand;

// Enters the folder named by the first operand, if any, and says why when it cannot; the face
// maker's jobs work in the current directory.
bool EnterDirectory(const std::vector<std::string>& operands);

// A usage error: the message and the command's usage on standard error; returns kExitUsage.
int UsageError(const Command& command, const std::string& message);

// Arguments split into options and operands. "--" ends the options; "-" alone is an operand.
struct ParsedArgs {
    std::vector<std::string> operands;
    std::optional<std::int64_t> frame; // --frame N
    bool palette = false;              // --palette
    bool tolerant = false;             // --tolerant
    int scale = 1;                     // --scale N
};
// Largest --scale: the library's, for PNG and GIF alike.
using imageio::kMaxScale;
// The options a command takes.
enum Option : unsigned { kOptFrame = 1, kOptPalette = 2, kOptTolerant = 4, kOptScale = 8 };
// "--name=value" as "--name" and "value" for the options named in withValues, up to "--";
// everything else as it is (so "--flag=x" stays an unknown option).
std::vector<std::string> SplitOptionValues(const std::vector<std::string>& args,
                                           std::initializer_list<const char*> withValues);
// False with a message for an unknown option, a missing or malformed value, a frame number
// below 1 or one that does not fit 64 bits.
bool ParseArgs(const std::vector<std::string>& args, unsigned options, ParsedArgs& parsed,
               std::string& message);

// A name as pomaro-cli prints it: control characters written as \n, \r, \t or \xHH, so that a
// name never starts a line of its own.
std::string Printable(const std::string& name);

// "pomaro-cli: " and the line on standard error.
void Complain(const std::string& line);
// How a picture was read, when it needed tolerance or was read past damage: a line each on
// standard error ("NAME: WHY", "NAME: warning: WHY"); empty texts say nothing.
void SayHowItWasRead(const std::string& name, const std::string& tolerated,
                     const std::string& warning);

// Why a named input cannot be read, or nothing when it is a regular file that opens. Checks
// the file's type before opening it, so a FIFO or a device never blocks. notRegular, when
// given, tells whether the file is there but is a directory, FIFO, device or socket.
std::optional<std::string> InputProblem(const std::string& path, bool* notRegular = nullptr);

using imageio::IsGifName;
using imageio::ScaleUp;

// imageio::OutputProblem, names printed as pomaro-cli prints them.
std::optional<std::string> OutputProblem(const std::string& out,
                                         const std::vector<std::string>& inputs);

// Encodes an RGB (3) or RGBA (4) picture as PNG and puts it at path: written beside it and
// renamed over it, so a failed write leaves what was there. The reason on failure.
std::optional<std::string> WritePng(const std::string& path, int width, int height, int channels,
                                    const std::uint8_t* pixels);

} // namespace cli
