// Size of a file, the library's way.
#pragma once

#include <cstdint>
#include <string>

// Size in bytes, or -1 when the file cannot be opened for reading. Files of 2 GiB and
// more report INT32_MAX: the library reads none that large.
std::int32_t FileLength(const std::string& name);
