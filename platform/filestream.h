// The streams the face pack is written through: a file stream in create mode and a growable
// in-memory stream, whose failures are the two exceptions of platform/exception.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/exception.h"

namespace platform {

class TMemoryStream;

// A file created anew for writing. The bytes go to a temporary file beside the target;
// Commit() flushes them to the disk and puts the file in place of the target in one
// rename, so an earlier file of that name stays untouched until the new one is whole.
// A stream destroyed without Commit() removes its temporary file.
class TFileStream {
  public:
    // Throws EFCreateError when the file cannot be created.
    explicit TFileStream(const std::string& fileName);
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Returns the number of bytes written.
    std::size_t Write(const void* data, std::size_t count);
    // Throws EWriteError when fewer than count bytes are written.
    void WriteBuffer(const void* data, std::size_t count);
    // Copies the whole of source from its start; throws EWriteError on a short write.
    void CopyFrom(const TMemoryStream& source);
    // Moves the write position to offset from the start; throws EWriteError on failure.
    void SeekFromStart(std::int64_t offset);
    // Flushes to the disk and replaces the target; throws EWriteError or EFCreateError.
    void Commit();

    const std::string& FileName() const { return fileName_; }

  private:
    void Discard() noexcept;

    std::string fileName_;
    std::string tempName_;
    std::FILE* file_ = nullptr;
};

// A growable in-memory byte stream.
class TMemoryStream {
  public:
    void Write(const void* data, std::size_t count);
    void WriteU32(std::uint32_t value);
    const std::uint8_t* Memory() const { return bytes_.data(); }
    std::size_t Size() const { return bytes_.size(); }
    void Clear() { bytes_.clear(); }

  private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace platform
