// File services of the operating system that the product needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// A name as the file calls here take it, as a std::filesystem path, and back. On Windows names
// are in the process's ANSI code page (the programs' manifest makes it UTF-8), whereas the
// standard library's own narrow conversion there follows the C library's locale.
std::filesystem::path PathOf(const std::string& name);
std::string NameOf(const std::filesystem::path& path);

// True when name is an existing regular file (a directory does not count).
bool FileExists(const std::string& name);

// Deletes a file; true on success.
bool DeleteFile(const std::string& name);

// Makes the written bytes of an open file durable; true on success.
bool FlushToDisk(std::FILE* file);

// Replaces target by source in one step; true on success.
bool ReplaceFile(const std::string& source, const std::string& target);

// Folders copied from Windows hold names in any case (PIC_H01.PCX, PFACE.ZVG), and Windows
// matches them whatever their case. These find such names on systems that do not.
//
// The names of the entries in dir equal to name when ASCII case is ignored: name itself first
// when it exists, then the others in byte order. On Windows, whose file system already
// ignores case, name alone when it exists.
std::vector<std::string> FindFilesNoCase(const std::string& dir, const std::string& name);
// The first regular file of FindFilesNoCase, else its first name, or name itself when nothing
// matches.
std::string FindFileNoCase(const std::string& dir, const std::string& name);

// The temporary files of this program: target + ".~pomaro-" + eight random letters or digits
// and four check characters computed from them + ".tmp", e.g. "PFace.zvg.~pomaro-k3j9x2q1ab0z.tmp".
// No player types such a name, and a name whose check characters do not match is not ours.
std::string TempNameFor(const std::string& target, std::uint64_t random);
// True when entry (a name without a folder) has that form for target, ASCII case ignored in
// target.
bool IsTempNameOf(const std::string& entry, const std::string& target);

// Creates and opens a new, empty file beside target, for reading and writing, with a name of
// the form above that did not exist before; returns null on failure (errno tells why) and
// stores the chosen name in tempName. While the file is open it is marked as in use, so that
// RemoveStaleTempFiles of another run leaves it alone, and on POSIX it is removed if the
// process is ended by SIGINT, SIGTERM, SIGHUP or SIGXFSZ.
std::FILE* CreateTempBeside(const std::string& target, std::string& tempName);

// Why a file could not be opened for reading.
enum class OpenFailure {
    None,
    NotFound,
    PermissionDenied,
    NotRegularFile, // a directory, FIFO, device or socket
    Other,
};

// Opens name for binary reading if it is a regular file. The open never blocks (a FIFO has no
// writer to wait for) and the file's type is checked on the open descriptor, so the answer is
// the same on every file system and cannot change between a check and the open. Null on
// failure, with the reason in failure when it is given.
std::FILE* OpenRegularFile(const std::string& name, OpenFailure* failure = nullptr);

// Size in bytes of an open regular file without moving its position or dropping its buffer;
// -1 when the size cannot be found that way (a stream that is not a file on disk).
std::int64_t RegularFileSize(std::FILE* file);

enum class TempCommit { kDone, kWriteFailed, kReplaceFailed };
// Flushes a file made by CreateTempBeside to the disk and puts it in place of target. The
// file is closed in every case; on failure the temporary file is still there for
// RemoveTempFile.
TempCommit CommitTempFile(std::FILE* file, const std::string& tempName, const std::string& target);

// Closes file (when not null) and removes the temporary file tempName.
void RemoveTempFile(std::FILE* file, const std::string& tempName) noexcept;

// Removes the files in dir that an interrupted run left: regular files whose names have the
// temporary form for target (IsTempNameOf) and that no live run holds. Returns how many it
// removed.
int RemoveStaleTempFiles(const std::string& dir, const std::string& target);

// ---- The file transactions: every writer and whole-file reader of the tree goes through these.

enum class ReadFailure {
    None,
    NotFound,
    PermissionDenied,
    NotRegularFile, // a directory, FIFO, device or socket
    TooLarge,       // more bytes than the limit
    CannotOpen,
    CannotRead,
};

// Reads the whole of the regular file name when it holds at most limit bytes, opened as
// OpenRegularFile opens (never blocking). On failure bytes is empty and errno holds the
// system's reason where there is one.
ReadFailure ReadRegularFile(const std::string& name, std::uint64_t limit,
                            std::vector<std::uint8_t>& bytes);

// One file of a durable replace: the name to put it under and its bytes.
struct NewFile {
    std::string target;
    const void* data = nullptr;
    std::size_t size = 0;
};

enum class ReplaceStep { kDone, kCreate, kWrite, kPrepare, kReplace };
struct ReplaceOutcome {
    ReplaceStep step = ReplaceStep::kDone; // the step that failed
    std::size_t file = 0;                  // which file it failed on
    int error = 0;                         // errno of the failure
    bool Done() const { return step == ReplaceStep::kDone; }
};

// The durable replace: each file's bytes go to a temporary file beside its target and to the
// disk; only when every one is whole are they renamed over their targets, in order, each
// after prepare(file) (which may keep the earlier file aside, and refuses with false and errno
// set). On failure no temporary file is left; targets before the failing one stay replaced.
ReplaceOutcome ReplaceFiles(const std::vector<NewFile>& files,
                            const std::function<bool(const NewFile&)>& prepare = {});
// The one-file form.
ReplaceOutcome ReplaceFileContents(const std::string& target, const void* data, std::size_t size);

// The name stem + K + extension (no folder) for the lowest K from first up that no file in dir
// has in any spelling: the one rule for the name an earlier file is kept under, asked by the
// keeping below and by whoever says beforehand which name it will be. K, when wanted, in
// number; empty when every K up to a million is taken.
std::string FreeNumberedName(const std::string& dir, const std::string& stem,
                             const std::string& extension, int first = 1, int* number = nullptr);

// Gives the file name a second name stem + K + extension, K from 1 up: the first such name that
// no file has in any spelling, claimed so that two runs at once never take the same one (a
// second link where the file system has them, else an exclusive create filled with a copy), K as
// FreeNumberedName finds it. name stays in place either way. True with the name in kept; false
// with errno set and the name last tried in kept.
bool KeepUnderFreeName(const std::string& name, const std::string& stem,
                       const std::string& extension, std::string& kept);

} // namespace platform
