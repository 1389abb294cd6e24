// The make-face job on two fuzzed portraits: the input is split into pic_h01.pcx and
// pic_h02.pcx. Whatever they hold, the job ends with one box and either a whole pack or none.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "facepack/facepack.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzzfiles::ScratchFile folder("PFace.zvg");
    static int boxes = 0;
    static bool installed = [] {
        platform::SetMessageBoxPresenter([](const platform::MessageBoxRequest&) {
            ++boxes;
            return platform::IDOK;
        });
        return true;
    }();
    (void)installed;
    if (size < 2) return 0;
    // The job works in the current folder; the fuzzer's own paths are relative to the one it had.
    char previous[4096];
    if (!::getcwd(previous, sizeof previous) || ::chdir(folder.Folder().c_str()) != 0) std::abort();
    const std::size_t split =
        std::min<std::size_t>(size, (static_cast<std::size_t>(data[0]) << 8 | data[1]) + 2);
    fuzzfiles::ScratchFile::WriteAs("pic_h01.pcx", data + 2, split - 2);
    fuzzfiles::ScratchFile::WriteAs("pic_h02.pcx", data + split, size - split);
    std::remove("PFace.zvg");
    boxes = 0;
    ZIMAGE image;
    const bool completed = MakeFace(nullptr, image);
    if (boxes != 1) std::abort();
    std::error_code ec;
    const auto packSize = std::filesystem::file_size("PFace.zvg", ec);
    if (completed && packSize != 7713) std::abort();
    if (!completed && !ec) std::abort();
    if (::chdir(previous) != 0) std::abort();
    return 0;
}
