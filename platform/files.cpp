// The system-independent half of the file services: the temporary-file name form, the name
// lookup's choice, the bounded whole-file read and the durable replace.
#include "platform/files.h"

#include <cerrno>
#include <memory>

namespace platform {

namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
// A temporary name is target + tag + 8 random base-36 digits + 4 check digits + tail: for "a.txt"
// that is 5 + 9 + 8 + 4 + 4 = 30 characters.
constexpr char kTempTag[] = ".~pomaro-";
constexpr char kTempTail[] = ".tmp";
constexpr std::size_t kRandomLength = 8, kCheckLength = 4;

// Folds ASCII letters only, independent of locale; any other byte must match exactly.
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The check characters of a random part: a stray name of the right shape matches by chance
// once in 36^4.
std::string CheckOf(const char* random) {
    // FNV-1a over "pomaro" followed by the random part. Only the hash modulo 36^4 survives,
    // written least significant digit first.
    std::uint32_t hash = 2166136261u;
    for (const char c : std::string("pomaro") + std::string(random, kRandomLength))
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    std::string check(kCheckLength, '0');
    for (char& c : check) {
        c = kDigits[hash % 36];
        hash /= 36;
    }
    return check;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    // An empty directory or "." gives the bare name. A trailing separator of either kind is kept
    // rather than doubled.
    if (dir.empty() || dir == ".") return name;
    const char last = dir.back();
    return last == '/' || last == '\\' ? dir + name : dir + "/" + name;
}

} // namespace

// random is written as 8 base-36 digits, least significant first, so only its value modulo 36^8
// matters: 37 gives "11000000".
std::string TempNameFor(const std::string& target, std::uint64_t random) {
    char part[kRandomLength];
    for (char& c : part) {
        c = kDigits[random % 36];
        random /= 36;
    }
    return target + kTempTag + std::string(part, kRandomLength) + CheckOf(part) + kTempTail;
}

// The length check comes first, so the pointer arithmetic below stays inside entry. Only the
// target part is compared ignoring case; the tag, the tail and the lowercase digits must match
// exactly, and the check is recomputed.
bool IsTempNameOf(const std::string& entry, const std::string& target) {
    const std::size_t tag = sizeof kTempTag - 1, tail = sizeof kTempTail - 1;
    if (entry.size() != target.size() + tag + kRandomLength + kCheckLength + tail) return false;
    for (std::size_t i = 0; i < target.size(); ++i)
        if (AsciiLower(entry[i]) != AsciiLower(target[i])) return false;
    const char* rest = entry.c_str() + target.size();
    if (std::string(rest, tag) != kTempTag ||
        std::string(rest + entry.size() - target.size() - tail) != kTempTail)
        return false;
    const char* random = rest + tag;
    for (std::size_t i = 0; i < kRandomLength; ++i)
        if (std::string(kDigits).find(random[i]) == std::string::npos) return false;
    return std::string(random + kRandomLength, kCheckLength) == CheckOf(random);
}

// Prefers a spelling that is a file. Failing that, it returns the first match, which may be a
// directory; with no match, name comes back unchanged.
std::string FindFileNoCase(const std::string& dir, const std::string& name) {
    const std::vector<std::string> found = FindFilesNoCase(dir, name);
    // A directory of the name must not hide the file beside it.
    for (const std::string& spelling : found)
        if (FileExists(JoinPath(dir, spelling))) return spelling;
    return found.empty() ? name : found.front();
}

// Tries numbers from max(first, 1) up to 999,999: a stem "scan", ".png" and first 0 give
// "scan1.png" when that name is free. When every number is taken it returns an empty string and
// leaves *number untouched.
std::string FreeNumberedName(const std::string& dir, const std::string& stem,
                             const std::string& extension, int first, int* number) {
    for (int k = first < 1 ? 1 : first; k < 1'000'000; ++k) {
        std::string name = stem + std::to_string(k) + extension;
        // Taken in any spelling: the folder may go back to a system that ignores case.
        if (!FindFilesNoCase(dir, name).empty()) continue;
        if (number) *number = k;
        return name;
    }
    return {};
}

ReadFailure ReadRegularFile(const std::string& name, std::uint64_t limit,
                            std::vector<std::uint8_t>& bytes) {
    // bytes is empty on every failure path, not only on success.
    bytes.clear();
    OpenFailure why = OpenFailure::None;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenRegularFile(name, &why),
                                                               std::fclose);
    if (!file) {
        switch (why) {
        case OpenFailure::NotFound:
            return ReadFailure::NotFound;
        case OpenFailure::PermissionDenied:
            return ReadFailure::PermissionDenied;
        case OpenFailure::NotRegularFile:
            return ReadFailure::NotRegularFile;
        default:
            return ReadFailure::CannotOpen;
        }
    }
    const std::int64_t size = RegularFileSize(file.get());
    // A negative size means it could not be learned, so only the loop below enforces the limit.
    if (size >= 0 && static_cast<std::uint64_t>(size) > limit) return ReadFailure::TooLarge;
    if (size > 0) bytes.reserve(static_cast<std::size_t>(size));
    // The size may change while it is read: the limit holds for what is read, not what was said.
    std::uint8_t chunk[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
        // With a limit of 100,000, the first full chunk brings the total to 65,536 and the second
        // to 131,072, which fails. A short read ends the loop, whether at end of file or on an
        // error; ferror tells the two apart.
        if (bytes.size() + n > limit) {
            bytes.clear();
            return ReadFailure::TooLarge;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (n < sizeof chunk) break;
    }
    if (std::ferror(file.get())) {
        // errno is saved before the clear and restored after. EIO stands in when fread left errno
        // at zero.
        const int error = errno;
        bytes.clear();
        errno = error != 0 ? error : EIO;
        return ReadFailure::CannotRead;
    }
    return ReadFailure::None;
}

// Works in two phases: every temporary file is written and flushed to disk, then each one is
// committed over its target after prepare agrees. A failure removes the temporaries still pending,
// but targets already committed stay replaced. Success returns a value-initialised outcome.
ReplaceOutcome ReplaceFiles(const std::vector<NewFile>& files,
                            const std::function<bool(const NewFile&)>& prepare) {
    struct Pending {
        std::FILE* file = nullptr;
        std::string name;
    };
    std::vector<Pending> pending(files.size());
    auto fail = [&](ReplaceStep step, std::size_t at) {
        // errno is captured before the cleanup can change it and restored afterwards for the
        // caller.
        ReplaceOutcome outcome{step, at, errno != 0 ? errno : EIO};
        for (Pending& p : pending)
            if (p.file || !p.name.empty()) RemoveTempFile(p.file, p.name);
        errno = outcome.error;
        return outcome;
    };
    // Every file whole on the disk before any target changes.
    for (std::size_t i = 0; i < files.size(); ++i) {
        // errno is cleared before each step so that a stale value is not reported; fail falls back
        // to EIO.
        errno = 0;
        pending[i].file = CreateTempBeside(files[i].target, pending[i].name);
        if (!pending[i].file) return fail(ReplaceStep::kCreate, i);
        errno = 0;
        const bool written =
            (files[i].size == 0 ||
             std::fwrite(files[i].data, 1, files[i].size, pending[i].file) == files[i].size) &&
            std::fflush(pending[i].file) == 0 && FlushToDisk(pending[i].file);
        if (!written) return fail(ReplaceStep::kWrite, i);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        errno = 0;
        if (prepare && !prepare(files[i])) return fail(ReplaceStep::kPrepare, i);
        std::FILE* file = pending[i].file;
        // Detached before the commit so that fail never closes or removes this file a second time.
        pending[i].file = nullptr;
        errno = 0;
        const TempCommit commit = CommitTempFile(file, pending[i].name, files[i].target);
        if (commit != TempCommit::kDone) {
            pending[i].name.clear(); // CommitTempFile removed it
            return fail(commit == TempCommit::kWriteFailed ? ReplaceStep::kWrite
                                                           : ReplaceStep::kReplace,
                        i);
        }
        pending[i].name.clear();
    }
    return {};
}

// The single-file case, with no prepare step.
ReplaceOutcome ReplaceFileContents(const std::string& target, const void* data, std::size_t size) {
    return ReplaceFiles({NewFile{target, data, size}});
}

} // namespace platform
