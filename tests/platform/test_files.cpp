// The platform's file services and the file stream built on them, on the system at hand (the
// Windows build runs the same cases under Wine).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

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
    for (const Case& c : {Case{"plain.bin", true}, Case{"empty.bin", true},
                          Case{"PFace.zvg", false}, Case{"missing.bin", false}, Case{"", false}})
        EXPECT_EQ(platform::FileExists(c.name), c.exists) << "'" << c.name << "'";
}

TEST(PlatformFiles, DeleteFileRemovesAFileOnce) {
    ScratchDir dir;
    WriteFile("doomed.bin", Bytes{9});
    EXPECT_TRUE(platform::DeleteFile("doomed.bin"));
    EXPECT_FALSE(fs::exists("doomed.bin"));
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
        ScratchDir dir;
        WriteFile("source.tmp", Bytes{'n', 'e', 'w'});
        if (c.targetExists) WriteFile("target.bin", Bytes(5000, 0xAA));
        ASSERT_TRUE(platform::ReplaceFile("source.tmp", "target.bin"));
        EXPECT_EQ(ReadFile("target.bin"), (Bytes{'n', 'e', 'w'}));
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"target.bin"});
    }
}

TEST(PlatformFiles, ReplaceFileWithoutASourceLeavesTheTarget) {
    ScratchDir dir;
    WriteFile("target.bin", Bytes{1, 2});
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
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
        EXPECT_EQ(name.rfind("PFace.zvg.", 0), 0u) << name;
        EXPECT_TRUE(fs::is_regular_file(name)) << name;
    }
    // Opened for reading and writing: what is written can be read back through the same file.
    ASSERT_EQ(std::fwrite("abc", 1, 3, a), 3u);
    ASSERT_EQ(std::fflush(a), 0);
    EXPECT_TRUE(platform::FlushToDisk(a));
    std::rewind(a);
    char back[3] = {};
    EXPECT_EQ(std::fread(back, 1, 3, a), 3u);
    EXPECT_EQ(std::string(back, 3), "abc");
    std::fclose(a);
    std::fclose(b);
    EXPECT_EQ(ReadFile(first), (Bytes{'a', 'b', 'c'}));
    EXPECT_TRUE(ReadFile(second).empty());
    EXPECT_EQ(ReadFile("PFace.zvg"), Bytes{7});
}

TEST(PlatformFiles, CreateTempBesideFailsInAMissingFolder) {
    ScratchDir dir;
    std::string name = "unchanged";
    EXPECT_EQ(platform::CreateTempBeside("no-such-folder/PFace.zvg", name), nullptr);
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
            platform::TFileStream stream("PFace.zvg");
            stream.WriteBuffer("0123456789", 10);
            stream.SeekFromStart(2);
            stream.WriteBuffer("ab", 2);
            if (c.earlierFile) {
                EXPECT_EQ(ReadFile("PFace.zvg"), earlier); // not yet replaced
            }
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
            EXPECT_TRUE(Names(dir.Path()).empty());
        }
    }
}

TEST(PlatformFiles, FileStreamCopiesAMemoryStreamAndWritesOverIt) {
    ScratchDir dir;
    WriteFile("out.bin", {9, 9});
    platform::TFileStream stream("out.bin");
    platform::TMemoryStream memory;
    memory.WriteU32(0x64636261);
    stream.CopyFrom(memory);
    stream.SeekFromStart(1);
    stream.WriteBuffer("X", 1);
    stream.Commit();
    EXPECT_EQ(ReadFile("out.bin"), (Bytes{'a', 'X', 'c', 'd'}));
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"out.bin"});
}

TEST(PlatformFiles, FileStreamInAMissingFolderCannotBeCreated) {
    ScratchDir dir;
    try {
        platform::TFileStream stream("no-such-folder/PFace.zvg");
        ADD_FAILURE() << "no exception";
    } catch (const platform::EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file no-such-folder/PFace.zvg");
    }
}

TEST(PlatformFiles, FindFilesNoCaseFindsEverySpellingExactFirst) {
    ScratchDir dir;
    WriteFile("PIC_H01.PCX", Bytes{1});
    WriteFile("other.pcx", Bytes{2});
    fs::create_directory("Sub");
    WriteFile("Sub/PFACE.ZVG", Bytes{3});
    struct Case {
        const char* dir;
        const char* name;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {".", "pic_h01.pcx", {"PIC_H01.PCX"}},
        {".", "PIC_H01.PCX", {"PIC_H01.PCX"}},
        {".", "pic_h01.pc", {}},
        {".", "pic_h01.pcxx", {}},
        {".", "missing.pcx", {}},
        {"", "Other.PCX", {"other.pcx"}},
        {"Sub", "PFace.zvg", {"PFACE.ZVG"}},
        {"sub-missing", "PFace.zvg", {}},
        {".", "SUB", {"Sub"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " " + c.name);
        if (testing_support::kWindowsBuild) {
            // The file system ignores case itself: the name comes back as given.
            const std::vector<std::string> given =
                c.found.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.name};
            EXPECT_EQ(platform::FindFilesNoCase(c.dir, c.name), given);
            EXPECT_EQ(platform::FindFileNoCase(c.dir, c.name), c.name);
        } else {
            EXPECT_EQ(platform::FindFilesNoCase(c.dir, c.name), c.found);
            EXPECT_EQ(platform::FindFileNoCase(c.dir, c.name),
                      c.found.empty() ? std::string(c.name) : c.found.front());
        }
    }
}

#ifndef _WIN32
TEST(PlatformFiles, FindFilesNoCasePutsTheExactSpellingFirst) {
    ScratchDir dir;
    for (const char* name : {"PFACE.ZVG", "PFace.zvg", "pface.zvg", "Pface.Zvg"})
        WriteFile(name, Bytes{1});
    EXPECT_EQ(platform::FindFilesNoCase(".", "PFace.zvg"),
              (std::vector<std::string>{"PFace.zvg", "PFACE.ZVG", "Pface.Zvg", "pface.zvg"}));
    EXPECT_EQ(platform::FindFileNoCase(".", "pface.ZVG"), "PFACE.ZVG");
}

// A run ended by a signal while a file is being written leaves no temporary file, the earlier
// file stays, and the process still ends by that signal.
TEST(PlatformFiles, ASignalRemovesTheTemporaryFileAndStillEndsTheProcess) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        SCOPED_TRACE(signal);
        ScratchDir dir;
        const Bytes earlier(321, 0x6B);
        WriteFile("PFace.zvg", earlier);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Files made and put in place by callers who close them themselves, more than the
            // registry holds at once, must not crowd out the one being written.
            for (int i = 0; i < 40; ++i) {
                std::string temp;
                std::FILE* other = platform::CreateTempBeside("other.bin", temp);
                if (!other) _exit(3);
                std::fclose(other);
                platform::ReplaceFile(temp, "other.bin");
            }
            platform::TFileStream pack("PFace.zvg");
            pack.WriteBuffer("partial", 7);
            kill(getpid(), signal);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(ReadFile("PFace.zvg"), earlier);
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"PFace.zvg", "other.bin"}));
    }
}

// A file a live stream is writing is not stale, even to a sweep of the same process; once the
// stream is gone without Commit its file is gone too.
TEST(PlatformFiles, RemoveStaleTempFilesLeavesALiveStreamAlone) {
    ScratchDir dir;
    WriteFile("PFace.zvg.Ab3dE9", Bytes{1});
    {
        platform::TFileStream live("PFace.zvg");
        live.WriteBuffer("x", 1);
        EXPECT_EQ(platform::RemoveStaleTempFiles(".", "PFace.zvg"), 1);
        EXPECT_EQ(Names(dir.Path()).size(), 1u);
        live.Commit();
    }
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"PFace.zvg"});
    EXPECT_EQ(ReadFile("PFace.zvg"), Bytes{'x'});
}
#endif

TEST(PlatformFiles, RemoveStaleTempFilesTakesOnlyItsOwnPattern) {
    ScratchDir dir;
    fs::create_directory("game");
    const std::vector<std::string> stale = {"PFace.zvg.a1B2c3", "PFace.zvg.999999"};
    std::vector<std::string> kept = {"PFace.zvg",        "PFace.zvg.a1B2c",  "PFace.zvg.a1B2c34",
                                     "PFace.zvg.a1_2c3", "PFace.zvgXa1B2c3", "pic_h01.pcx.a1B2c3"};
    for (const std::string& name : stale)
        WriteFile("game/" + name, Bytes{1});
    for (const std::string& name : kept)
        WriteFile("game/" + name, Bytes{1});
    fs::create_directory("game/PFace.zvg.folder");
    kept.push_back("PFace.zvg.folder");
    EXPECT_EQ(platform::RemoveStaleTempFiles("game", "PFace.zvg"), 2);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names("game"), kept);
}

} // namespace
