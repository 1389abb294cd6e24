// Small file helpers shared by the readers and probes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace imageio {

// Reads exactly count bytes; false on a short read.
bool ReadExact(std::FILE* file, void* out, std::size_t count);

// Reads up to count bytes from the start of the named file into out (zero-filling the rest);
// returns the number read, or -1 when it cannot be opened or is not a regular file.
std::int64_t ReadFileHead(const char* name, void* out, std::size_t count);

// The type a file's name gives (the text after its first dot, any case), without opening it.
std::int32_t TypeOfName(const char* name);

} // namespace imageio
