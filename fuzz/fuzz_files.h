// A file in a private scratch folder that a fuzz target rewrites for every input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzzfiles {

class ScratchFile {
  public:
    // The folder's name holds no dot: the loader reads the type from the text after the first.
    explicit ScratchFile(const char* name) {
        // Memory-backed when the system has it: every input is written once.
        std::string pattern = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/pomaro-fuzz-XXXXXX"
                                                              : "/tmp/pomaro-fuzz-XXXXXX";
        char* folder = ::mkdtemp(pattern.data());
        if (!folder) std::abort();
        folder_ = folder;
        name_ = folder_ + "/" + name;
    }
    ~ScratchFile() {
        std::remove(name_.c_str());
        ::rmdir(folder_.c_str());
    }
    void Write(const std::uint8_t* data, std::size_t size) const { WriteAs(name_, data, size); }
    const char* Name() const { return name_.c_str(); }
    const std::string& Folder() const { return folder_; }

    static void WriteAs(const std::string& name, const std::uint8_t* data, std::size_t size) {
        std::FILE* f = std::fopen(name.c_str(), "wb");
        if (!f) std::abort();
        if (size && std::fwrite(data, 1, size, f) != size) std::abort();
        std::fclose(f);
    }

  private:
    std::string name_;
    std::string folder_;
};

} // namespace fuzzfiles
