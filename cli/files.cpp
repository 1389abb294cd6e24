// Arguments, printed names, and the checks that keep an output off its inputs.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "cli/cli.h"
#include "image/animation_gif.h"
#include "platform/files.h"

namespace cli {

// Only an argument whose part before its first '=' equals a listed name is split; "--scale=4"
// becomes "--scale" and "4", "--scale=" gives an empty value, and "--frame=a=b" gives the value
// "a=b".
std::vector<std::string> SplitOptionValues(const std::vector<std::string>& args,
                                           std::initializer_list<const char*> withValues) {
    std::vector<std::string> out;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        const std::size_t equals = arg.find('=');
        bool takesValue = false;
        for (const char* name : withValues)
            takesValue = takesValue || arg.compare(0, equals, name) == 0;
        if (!optionsEnded && equals != std::string::npos && takesValue) {
            out.push_back(arg.substr(0, equals));
            out.push_back(arg.substr(equals + 1));
            continue;
        }
        // The "--" itself is passed on, so ParseArgs ends the options at the same place.
        optionsEnded = optionsEnded || arg == "--";
        out.push_back(arg);
    }
    return out;
}

bool ParseArgs(const std::vector<std::string>& given, unsigned options, ParsedArgs& parsed,
               std::string& message) {
    bool optionsEnded = false;
    const std::vector<std::string> args = SplitOptionValues(given, {"--frame", "--scale"});
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-", an empty argument and anything not starting with '-' are operands; after
        // "--" everything is.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--frame" && (options & kOptFrame)) {
            if (i + 1 >= args.size()) {
                message = "--frame needs a number";
                return false;
            }
            // The next argument is taken as the value even when it starts with '-', so "--frame
            // -1" fails the n < 1 test instead of being read as an option.
            const std::string& text = args[++i];
            std::int64_t n = 0;
            // from_chars takes a leading '-' but not '+' or spaces, so "+3" and " 3" are
            // malformed.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
            if (error == std::errc::result_out_of_range) {
                message = "--frame " + Printable(text) + " is too large";
                return false;
            }
            // Trailing text, as in "2x", leaves end short of the text's end and is refused; "0" is
            // refused by n < 1.
            if (error != std::errc() || end != text.data() + text.size() || n < 1) {
                message = "--frame takes a number from 1, not " + Printable(text);
                return false;
            }
            parsed.frame = n;
        } else if (arg == "--palette" && (options & kOptPalette)) {
            parsed.palette = true;
        } else if (arg == "--tolerant" && (options & kOptTolerant)) {
            parsed.tolerant = true;
        } else if (arg == "--scale" && (options & kOptScale)) {
            // A missing value becomes empty text, which from_chars refuses; the message then
            // leaves out the ", not ..." part.
            const std::string text = i + 1 < args.size() ? args[++i] : std::string();
            int n = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
            if (error != std::errc() || end != text.data() + text.size() || n < 1 ||
                n > kMaxScale) {
                message = "--scale takes a whole number from 1 to " + std::to_string(kMaxScale) +
                          (text.empty() ? std::string() : ", not " + Printable(text));
                return false;
            }
            parsed.scale = n;
        } else {
            message = "unknown option " + Printable(arg);
            return false;
        }
    }
    return true;
}

std::string Printable(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up, such as those of UTF-8 sequences, pass unchanged; only C0 controls
        // and DEL are escaped, so an ESC byte prints as \x1B.
        if (u >= 0x20 && u != 0x7F) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            // Five bytes hold the backslash, the x, two hex digits and the terminating NUL.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        }
    }
    return out;
}

void Complain(const std::string& line) {
    std::fprintf(stderr, "pomaro-cli: %s\n", line.c_str());
}

void SayHowItWasRead(const std::string& name, const std::string& tolerated,
                     const std::string& warning) {
    // Each non-empty text gets its own line, the tolerated reason before the warning.
    if (!tolerated.empty()) Complain(Printable(name) + ": " + tolerated);
    if (!warning.empty()) Complain(Printable(name) + ": warning: " + warning);
}

std::optional<std::string> InputProblem(const std::string& path, bool* notRegular) {
    // Opened as the library opens it: the type is checked on the open file, and a FIFO is
    // never waited on.
    platform::OpenFailure why = platform::OpenFailure::None;
    // errno is cleared so that the fallback below reports only what this open set.
    errno = 0;
    std::FILE* file = platform::OpenRegularFile(path, &why);
    // notRegular is written whether the open succeeds or not, so a caller may read it after any
    // return.
    if (notRegular) *notRegular = why == platform::OpenFailure::NotRegularFile;
    if (file) {
        std::fclose(file);
        return std::nullopt;
    }
    if (why == platform::OpenFailure::NotRegularFile) return std::string("not a regular file");
    return errno ? std::string(std::strerror(errno)) : std::string("cannot be opened");
}

std::optional<std::string> OutputProblem(const std::string& out,
                                         const std::vector<std::string>& inputs) {
    // Printable is passed to the library, so the names in its messages are escaped as everywhere
    // else in pomaro-cli.
    return imageio::OutputProblem(out, inputs, Printable);
}

} // namespace cli
