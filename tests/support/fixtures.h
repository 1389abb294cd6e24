// Test support: scratch folders, file helpers, byte, PCX and TGA writers and a message-box
// recorder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/messagebox.h"
#include "support/bytes.h"
#include "support/pcx_writer.h"
#include "support/tga_writer.h"

namespace testing_support {

using pcxwriter::EncodePcx;
using pcxwriter::PcxOptions;
using pcxwriter::Picture;
using tgawriter::EncodeTga;
using tgawriter::EncodeTgaRunLength;
using tgawriter::TgaLayout;

// A fresh folder that the test works in; the previous working directory comes back and the
// folder is removed when it goes.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

Bytes ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);

// True in the Windows build, whose tests run under Wine: no POSIX shell, no reference tools
// (ffmpeg, ImageMagick, netpbm), no setrlimit.
#ifdef _WIN32
constexpr bool kWindowsBuild = true;
#else
constexpr bool kWindowsBuild = false;
#endif

// Skips the current test in the Windows build, saying what it needs; for tests that need a
// POSIX shell, the reference tools or POSIX-only calls. Use at the top of a TEST body.
#define SKIP_UNLESS_POSIX_TOOLS(what)                                                              \
    do {                                                                                           \
        if (::testing_support::kWindowsBuild)                                                      \
            GTEST_SKIP() << "needs " << (what) << ", which the Windows build under Wine lacks";    \
    } while (0)

// Runs a shell command; returns its exit status.
int Run(const std::string& command);
// Runs a shell command and returns what it wrote to standard output; status gets its exit status.
Bytes Capture(const std::string& command, int* status = nullptr);
// Decodes a picture with FFmpeg into 8-bit palette indices followed, per frame, by the palette
// as 1024 bytes (blue, green, red, alpha); empty when FFmpeg fails.
Bytes FfmpegPal8(const std::filesystem::path& file);
// Every frame FFmpeg decodes of a file, as RGBA, frames one after another; empty when FFmpeg
// fails.
Bytes FfmpegRgba(const std::filesystem::path& file);
// Quotes a path for the shell.
std::string Quote(const std::filesystem::path& path);
// True when a program is on the PATH; always false in the Windows build.
bool HaveProgram(const std::string& name);

// A parameterised test's name from a file name: every character but letters and digits as '_'.
std::string FileTestName(const testing::TestParamInfo<std::string>& info);

// Pseudo-random picture and palette from a seed.
Picture RandomPicture(int width, int height, std::uint32_t seed);

// Records every box shown while it lives, and answers OK, or for a Yes/No box Yes (or No).
class BoxRecorder {
  public:
    explicit BoxRecorder(bool answerYes = true);
    ~BoxRecorder();
    const std::vector<platform::MessageBoxRequest>& Boxes() const { return boxes_; }

  private:
    std::vector<platform::MessageBoxRequest> boxes_;
    platform::MessageBoxPresenter previous_;
};

// The corpus folder beside the checkout (or where the environment variable POMARO_CORPUS_DIR
// says), or empty when it is absent.
std::filesystem::path CorpusDir();
// The regular files in the named folders of the corpus, as "folder/name", sorted; empty when the
// corpus is absent.
std::vector<std::string> CorpusFiles(std::initializer_list<const char*> folders);

} // namespace testing_support
