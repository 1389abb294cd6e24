// The file and memory streams, written against the platform's file services.
#include "platform/filestream.h"

#include <cstring>

#include "platform/files.h"

namespace platform {

EFCreateError::EFCreateError(const std::string& fileName)
    : Exception("Cannot create file " + fileName) {}

EWriteError::EWriteError() : Exception("Stream write error") {}

// CreateTempBeside stores the chosen name in tempName_. Throwing on null means every constructed
// stream starts with an open file; when it throws, the destructor never runs, and there is no file
// to clean up.
TFileStream::TFileStream(const std::string& fileName) : fileName_(fileName) {
    file_ = CreateTempBeside(fileName_, tempName_);
    if (!file_) throw EFCreateError(fileName_);
}

TFileStream::~TFileStream() {
    Discard();
}

void TFileStream::Discard() noexcept {
    // Commit clears both members, so this does nothing after a commit. Otherwise RemoveTempFile
    // closes the file and unlinks the temporary name, and the target is never touched.
    if (file_ || !tempName_.empty()) RemoveTempFile(file_, tempName_);
    file_ = nullptr;
    tempName_.clear();
}

std::size_t TFileStream::Write(const void* data, std::size_t count) {
    // Returns 0 once the file is gone after Commit, and may return less than count when fwrite
    // falls short.
    if (!file_ || count == 0) return 0;
    return std::fwrite(data, 1, count, file_);
}

void TFileStream::WriteBuffer(const void* data, std::size_t count) {
    // A zero count never throws, even after Commit, because Write is not reached.
    if (count != 0 && Write(data, count) != count) throw EWriteError();
}

void TFileStream::CopyFrom(const TMemoryStream& source) {
    WriteBuffer(source.Memory(), source.Size());
}

void TFileStream::SeekFromStart(std::int64_t offset) {
    if (!file_ || std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) throw EWriteError();
}

void TFileStream::Commit() {
    if (!file_) throw EWriteError();
    // CommitTempFile closes the file in every case, so file_ is cleared before the call; the
    // destructor's Discard then cannot close the same FILE again.
    std::FILE* file = file_;
    file_ = nullptr;
    const TempCommit result = CommitTempFile(file, tempName_, fileName_);
    tempName_.clear();
    if (result == TempCommit::kWriteFailed) throw EWriteError();
    if (result == TempCommit::kReplaceFailed) throw EFCreateError(fileName_);
}

void TMemoryStream::Write(const void* data, std::size_t count) {
    if (count == 0) return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), bytes, bytes + count);
}

void TMemoryStream::WriteU32(std::uint32_t value) {
    // Least significant byte first: 0x12345678 is written as 78 56 34 12.
    const std::uint8_t le[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    Write(le, sizeof le);
}

} // namespace platform
