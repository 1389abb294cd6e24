// File services of the operating system that the product needs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// True when name is an existing regular file (a directory does not count).
bool FileExists(const std::string& name);

// Deletes a file; true on success.
bool DeleteFile(const std::string& name);

// Makes the written bytes of an open file durable; true on success.
bool FlushToDisk(std::FILE* file);

// Replaces target by source in one step; true on success.
bool ReplaceFile(const std::string& source, const std::string& target);

// Creates and opens a new, empty file beside target, for writing, with a name that did not
// exist before; returns null on failure and stores the chosen name in tempName.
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

} // namespace platform
