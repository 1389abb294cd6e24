// Size of a file, the library's way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// FileLength's answer for a regular file of 2 GiB or more, whose size a 32-bit result cannot
// hold. Distinct from -1, so a caller that only asks whether the file is there still finds it.
constexpr std::int32_t kFileLengthTooLarge = -2;

// Size in bytes of a regular file below 2 GiB; kFileLengthTooLarge for a larger one; -1 when
// it cannot be opened for reading or is not a regular file (a directory, FIFO or device),
// on every file system alike.
std::int32_t FileLength(const std::string& name);

// The exact size of a regular file in 64 bits; -1 as FileLength.
std::int64_t FileSize64(const std::string& name);

// Size of an open file in bytes, leaving its position and buffer alone; -1 on failure.
std::int64_t OpenFileLength(std::FILE* file);
