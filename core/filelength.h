// Size of a file, the library's way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Size in bytes, or -1 when the file cannot be opened for reading. Files of 2 GiB and
// more report INT32_MAX: the library reads none that large.
std::int32_t FileLength(const std::string& name);

// Size of an open file in bytes, leaving its position and buffer alone; -1 on failure.
std::int64_t OpenFileLength(std::FILE* file);
