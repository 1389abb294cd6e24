// File services of the operating system that the product needs.
#pragma once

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

} // namespace platform
