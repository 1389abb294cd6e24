// The test support itself, where it differs between the Linux and the Windows build.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::HaveProgram;
using testing_support::ScratchDir;
using testing_support::WriteFile;

// Each status must come back from Run as the exact number the command exits with, so 3 and 42 stay
// distinct and are not folded into a single failure value.
TEST(TestSupport, RunGivesTheCommandsExitStatus) {
    for (const int code : {0, 3, 42})
        EXPECT_EQ(testing_support::Run("exit " + std::to_string(code)), code);
}

TEST(TestSupport, HaveProgramFindsOnlyWhatIsThere) {
    SKIP_UNLESS_POSIX_TOOLS("a POSIX shell");
    // A POSIX shell must be found and a name that no program has must not, so HaveProgram answers
    // from what is really installed.
    EXPECT_TRUE(HaveProgram("sh"));
    EXPECT_FALSE(HaveProgram("pomaro-no-such-program"));
}

// Two nested ScratchDirs each start empty and become the working folder, and they are two
// different folders; leaving the inner one makes the outer one the working folder again, and
// leaving both removes them and returns to the working folder from before.
TEST(TestSupport, ScratchDirsAreFreshWorkingFoldersThatGoAway) {
    const fs::path before = fs::current_path();
    fs::path first, second;
    {
        ScratchDir a;
        first = a.Path();
        EXPECT_TRUE(fs::is_empty(first));
        EXPECT_TRUE(fs::equivalent(fs::current_path(), first));
        // A file left in the outer folder shows that the folder is removed together with its
        // contents.
        WriteFile("left.bin", Bytes{1});
        {
            ScratchDir b;
            second = b.Path();
            EXPECT_TRUE(fs::is_empty(second));
        }
        EXPECT_TRUE(fs::equivalent(fs::current_path(), first));
    }
    EXPECT_NE(first, second);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::equivalent(fs::current_path(), before));
}

} // namespace
