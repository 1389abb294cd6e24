// The platform's file services and the file stream built on them, on the system at hand (the
// Windows build runs the same cases under Wine).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/filestream.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

// Every name in the folder, to see that no temporary file is left behind.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Sorted so the comparison with an expected vector does not depend on the order the directory
    // iterator yields entries in.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PlatformFiles, FileExistsOnlyForRegularFiles) {
    ScratchDir dir;
    WriteFile("plain.bin", Bytes{1, 2, 3});
    WriteFile("empty.bin", Bytes{});
    fs::create_directory("PFace.zvg");
    struct Case {
        const char* name;
        bool exists;
    };
    // A directory with a file-like name, a missing name and the empty string must all give false,
    // while an empty file still counts, so existence does not depend on size.
    for (const Case& c : {Case{"plain.bin", true}, Case{"empty.bin", true},
                          Case{"PFace.zvg", false}, Case{"missing.bin", false}, Case{"", false}})
        EXPECT_EQ(platform::FileExists(c.name), c.exists) << "'" << c.name << "'";
}

TEST(PlatformFiles, DeleteFileRemovesAFileOnce) {
    ScratchDir dir;
    WriteFile("doomed.bin", Bytes{9});
    EXPECT_TRUE(platform::DeleteFile("doomed.bin"));
    EXPECT_FALSE(fs::exists("doomed.bin"));
    // Deleting the same name a second time must report failure. A folder must be refused and left
    // standing.
    EXPECT_FALSE(platform::DeleteFile("doomed.bin"));
    fs::create_directory("folder");
    EXPECT_FALSE(platform::DeleteFile("folder"));
    EXPECT_TRUE(fs::is_directory("folder"));
}

TEST(PlatformFiles, ReplaceFilePutsTheSourceInPlace) {
    struct Case {
        const char* what;
        bool targetExists;
    };
    for (const Case& c : {Case{"new target", false}, Case{"existing target", true}}) {
        SCOPED_TRACE(c.what);
        // Each case gets its own ScratchDir inside the loop, so the existing-target case starts
        // from a fresh folder rather than from the first case's result.
        ScratchDir dir;
        WriteFile("source.tmp", Bytes{'n', 'e', 'w'});
        // A 5000-byte target against a 3-byte source shows the target is replaced whole, not
        // overwritten in place with its old tail left behind.
        if (c.targetExists) WriteFile("target.bin", Bytes(5000, 0xAA));
        ASSERT_TRUE(platform::ReplaceFile("source.tmp", "target.bin"));
        EXPECT_EQ(ReadFile("target.bin"), (Bytes{'n', 'e', 'w'}));
        // Only target.bin may remain, so the source name is consumed by the replace, not copied.
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"target.bin"});
    }
}

TEST(PlatformFiles, ReplaceFileWithoutASourceLeavesTheTarget) {
    ScratchDir dir;
    WriteFile("target.bin", Bytes{1, 2});
    // A failed replace must leave the target's two bytes as they were.
    EXPECT_FALSE(platform::ReplaceFile("missing.tmp", "target.bin"));
    EXPECT_EQ(ReadFile("target.bin"), (Bytes{1, 2}));
}

TEST(PlatformFiles, CreateTempBesideMakesDistinctNewFilesNextToTheTarget) {
    ScratchDir dir;
    WriteFile("PFace.zvg", Bytes{7});
    std::string first, second;
    std::FILE* a = platform::CreateTempBeside("PFace.zvg", first);
    std::FILE* b = platform::CreateTempBeside("PFace.zvg", second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Two calls for the same target must give different names, so neither creation overwrites the
    // other.
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
        // rfind at position 0 checks that the name starts with the target's name plus a dot, which
        // also puts the temporary in the target's folder.
        EXPECT_EQ(name.rfind("PFace.zvg.", 0), 0u) << name;
        EXPECT_TRUE(fs::is_regular_file(name)) << name;
    }
    // Opened for reading and writing: what is written can be read back through the same file.
    ASSERT_EQ(std::fwrite("abc", 1, 3, a), 3u);
    // fflush moves the stdio buffer into the file before FlushToDisk is asked to push it further.
    // The rewind is the positioning call stdio needs between writing and reading.
    ASSERT_EQ(std::fflush(a), 0);
    EXPECT_TRUE(platform::FlushToDisk(a));
    std::rewind(a);
    char back[3] = {};
    EXPECT_EQ(std::fread(back, 1, 3, a), 3u);
    EXPECT_EQ(std::string(back, 3), "abc");
    std::fclose(a);
    std::fclose(b);
    EXPECT_EQ(ReadFile(first), (Bytes{'a', 'b', 'c'}));
    // The unused second temporary is empty and the target keeps its single byte 7, so making
    // temporaries never writes into the target.
    EXPECT_TRUE(ReadFile(second).empty());
    EXPECT_EQ(ReadFile("PFace.zvg"), Bytes{7});
}

TEST(PlatformFiles, CreateTempBesideFailsInAMissingFolder) {
    ScratchDir dir;
    std::string name = "unchanged";
    EXPECT_EQ(platform::CreateTempBeside("no-such-folder/PFace.zvg", name), nullptr);
    // On failure the out-parameter keeps its prior value, so a caller cannot mistake it for a
    // created file's name.
    EXPECT_EQ(name, "unchanged");
}

// The stream keeps an earlier file untouched until Commit, and leaves no temporary file.
TEST(PlatformFiles, FileStreamReplacesTheTargetOnlyOnCommit) {
    struct Case {
        const char* what;
        bool earlierFile;
        bool commit;
    };
    for (const Case& c : {Case{"commit over an earlier file", true, true},
                          Case{"commit with no earlier file", false, true},
                          Case{"abandoned over an earlier file", true, false},
                          Case{"abandoned with no earlier file", false, false}}) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const Bytes earlier(100, 0x55);
        if (c.earlierFile) WriteFile("PFace.zvg", earlier);
        {
            // The block makes the destructor run before the checks below. Without Commit, that
            // destructor must remove the temporary.
            platform::TFileStream stream("PFace.zvg");
            stream.WriteBuffer("0123456789", 10);
            stream.SeekFromStart(2);
            // Seeking to 2 and writing "ab" overwrites bytes 2 and 3 of "0123456789", giving
            // "01ab456789" with the length still 10.
            stream.WriteBuffer("ab", 2);
            if (c.commit) stream.Commit();
        }
        if (c.commit) {
            EXPECT_EQ(ReadFile("PFace.zvg"),
                      (Bytes{'0', '1', 'a', 'b', '4', '5', '6', '7', '8', '9'}));
            EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"PFace.zvg"});
        } else if (c.earlierFile) {
            EXPECT_EQ(ReadFile("PFace.zvg"), earlier);
            EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"PFace.zvg"});
        } else {
            // With no earlier file and no Commit the folder must be empty, so the stream must not
            // create the target before Commit.
            EXPECT_TRUE(Names(dir.Path()).empty());
        }
    }
}

TEST(PlatformFiles, FileStreamInAMissingFolderCannotBeCreated) {
    ScratchDir dir;
    try {
        platform::TFileStream stream("no-such-folder/PFace.zvg");
        // Reached only if the constructor returns normally. The catch also requires the exact
        // message naming the path.
        ADD_FAILURE() << "no exception";
    } catch (const platform::EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file no-such-folder/PFace.zvg");
    }
}

} // namespace
