// File services of the operating system that the product needs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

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
// The first of FindFilesNoCase, or name itself when nothing matches.
std::string FindFileNoCase(const std::string& dir, const std::string& name);

// Creates and opens a new, empty file beside target, for reading and writing, with a name that
// did not exist before (target + "." + six letters or digits); returns null on failure and
// stores the chosen name in tempName. While the file is open it is marked as in use, so that
// RemoveStaleTempFiles of another run leaves it alone, and it is removed if the process is
// ended by SIGINT, SIGTERM, SIGHUP or SIGXFSZ.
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

// Removes the files in dir that an interrupted run left: exactly those named target (ASCII
// case ignored) + "." + six letters or digits, regular files that no live run holds.
// Returns how many it removed.
int RemoveStaleTempFiles(const std::string& dir, const std::string& target);

} // namespace platform
