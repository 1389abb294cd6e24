// The platform's file services and the file stream built on them, on the system at hand (the
// Windows build runs the same cases under Wine).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/files.h"
#include "platform/filestream.h"
#include "support/file_system_shims.h"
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
        EXPECT_TRUE(platform::IsTempNameOf(name, "PFace.zvg")) << name;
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
        // On Windows too the name comes back spelt as it is on the disk.
        EXPECT_EQ(platform::FindFilesNoCase(c.dir, c.name), c.found);
        EXPECT_EQ(platform::FindFileNoCase(c.dir, c.name),
                  c.found.empty() ? std::string(c.name) : c.found.front());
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

// A directory of the name does not hide the regular file spelt otherwise beside it.
TEST(PlatformFiles, FindFileNoCasePrefersARegularFile) {
    struct Case {
        const char* directory;
        const char* file;
    };
    for (const Case& c : {Case{"PIC_H01.PCX", "Pic_H01.pcx"}, Case{"pic_h01.pcx", "PIC_H01.PCX"},
                          Case{"Pic_H01.pcx", "pic_h01.pcx"}}) {
        SCOPED_TRACE(c.directory);
        ScratchDir dir;
        fs::create_directory(c.directory);
        WriteFile(c.file, Bytes{1});
        EXPECT_EQ(platform::FindFileNoCase(".", "pic_h01.pcx"), c.file);
    }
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
    WriteFile(platform::TempNameFor("PFace.zvg", 12345), Bytes{1});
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

// The sweep takes only names of the program's own form whose check characters match: never a
// name a player gives a copy, in any case, nor the form a run of an older version used.
TEST(PlatformFiles, RemoveStaleTempFilesTakesOnlyItsOwnForm) {
    ScratchDir dir;
    fs::create_directory("game");
    const std::string ours = platform::TempNameFor("PFace.zvg", 0x0123456789ABCDEFu);
    // The check characters of another random part.
    std::string forged = ours;
    forged[forged.size() - 5] = forged[forged.size() - 5] == 'z' ? 'y' : 'z';
    const std::vector<std::string> stale = {ours, platform::TempNameFor("PFACE.ZVG", 7),
                                            platform::TempNameFor("pface.zvg", 99)};
    std::vector<std::string> kept = {"PFace.zvg",
                                     "PFace.zvg.backup",
                                     "PFace.zvg.old123",
                                     "PFACE.ZVG.SAVED1",
                                     "PFace.zvg.a1B2c3",
                                     "PFace.zvg.999999",
                                     forged,
                                     ours + ".tmp",
                                     ours.substr(0, ours.size() - 4),
                                     "x" + ours,
                                     platform::TempNameFor("pic_h01.pcx", 5)};
    for (const std::string& name : stale)
        WriteFile("game/" + name, Bytes{1});
    for (const std::string& name : kept)
        WriteFile("game/" + name, Bytes{1});
    const std::string folder = platform::TempNameFor("PFace.zvg", 11);
    fs::create_directory("game/" + folder);
    kept.push_back(folder);
    for (const std::string& name : stale)
        EXPECT_TRUE(platform::IsTempNameOf(name, "PFace.zvg")) << name;
    EXPECT_EQ(platform::RemoveStaleTempFiles("game", "PFace.zvg"), 3);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names("game"), kept);
}

// The bounded read: the whole file up to the limit, and each refusal by its kind.
TEST(PlatformFiles, ReadRegularFileReadsUpToTheLimit) {
    ScratchDir dir;
    const Bytes body(70000, 0x5C); // more than one read's chunk
    WriteFile("body.bin", body);
    WriteFile("empty.bin", {});
    fs::create_directory("folder.bin");
    struct Case {
        const char* name;
        std::uint64_t limit;
        platform::ReadFailure failure;
    };
    const Case cases[] = {
        {"body.bin", 70000, platform::ReadFailure::None},
        {"body.bin", 1 << 20, platform::ReadFailure::None},
        {"body.bin", 69999, platform::ReadFailure::TooLarge},
        {"empty.bin", 0, platform::ReadFailure::None},
        {"missing.bin", 100, platform::ReadFailure::NotFound},
        {"folder.bin", 100, platform::ReadFailure::NotRegularFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.limit));
        Bytes bytes{1, 2, 3};
        EXPECT_EQ(platform::ReadRegularFile(c.name, c.limit, bytes), c.failure);
        const bool whole = c.failure == platform::ReadFailure::None;
        EXPECT_EQ(bytes, whole ? ReadFile(c.name) : Bytes{});
    }
#ifndef _WIN32
    // A FIFO without a writer is refused at once, never waited on.
    if (mkfifo("pipe.bin", 0600) == 0) {
        Bytes bytes;
        EXPECT_EQ(platform::ReadRegularFile("pipe.bin", 100, bytes),
                  platform::ReadFailure::NotRegularFile);
    }
#endif
}

// The durable replace: every file whole before any target changes, prepare before each
// rename, and no temporary file left whatever step fails.
TEST(PlatformFiles, ReplaceFilesPutsEveryFileInPlaceOrSaysWhereItStopped) {
    const Bytes one{'o', 'n', 'e'}, two{'t', 'w', 'o'};
    struct Case {
        const char* what;
        const char* secondTarget;
        int refuse; // the file prepare refuses, or -1
        platform::ReplaceStep step;
        std::size_t file;
        bool firstReplaced, secondReplaced;
    };
    const Case cases[] = {
        {"both", "b.bin", -1, platform::ReplaceStep::kDone, 0, true, true},
        {"prepare refuses the second", "b.bin", 1, platform::ReplaceStep::kPrepare, 1, true, false},
        {"prepare refuses the first", "b.bin", 0, platform::ReplaceStep::kPrepare, 0, false, false},
        {"second cannot be created", "missing/b.bin", -1, platform::ReplaceStep::kCreate, 1, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        WriteFile("a.bin", {1});
        WriteFile("b.bin", {2});
        const std::vector<platform::NewFile> files = {{"a.bin", one.data(), one.size()},
                                                      {c.secondTarget, two.data(), two.size()}};
        std::vector<std::string> prepared;
        const auto prepare = [&](const platform::NewFile& file) {
            // Both files are whole beside their targets by now.
            EXPECT_EQ(Names(dir.Path()).size(), prepared.size() == 0 ? 4u : 3u);
            prepared.push_back(file.target);
            errno = EACCES;
            return static_cast<int>(prepared.size()) - 1 != c.refuse;
        };
        const platform::ReplaceOutcome outcome = platform::ReplaceFiles(files, prepare);
        EXPECT_EQ(outcome.step, c.step);
        if (!outcome.Done()) {
            EXPECT_EQ(outcome.file, c.file);
        }
        if (c.step == platform::ReplaceStep::kPrepare) {
            EXPECT_EQ(outcome.error, EACCES);
        }
        EXPECT_EQ(ReadFile("a.bin"), c.firstReplaced ? one : Bytes{1});
        EXPECT_EQ(ReadFile("b.bin"), c.secondReplaced ? two : Bytes{2});
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"a.bin", "b.bin"}));
    }
    ScratchDir dir;
    ASSERT_TRUE(platform::ReplaceFileContents("new.bin", two.data(), two.size()).Done());
    EXPECT_EQ(ReadFile("new.bin"), two);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"new.bin"});
}

// A file kept under a free name: the first number no file has, in any spelling, and the bytes
// under it are the file's.
TEST(PlatformFiles, KeepUnderFreeNameTakesTheFirstFreeNumber) {
    ScratchDir dir;
    WriteFile("pic.pcx", {7, 7});
    WriteFile("pic_old1.pcx", {1});
    WriteFile(testing_support::kWindowsBuild ? "pic_old2.pcx" : "PIC_OLD2.PCX", {2});
    std::string kept;
    ASSERT_TRUE(platform::KeepUnderFreeName("pic.pcx", "pic_old", ".pcx", kept));
    EXPECT_EQ(kept, "pic_old3.pcx");
    EXPECT_EQ(ReadFile("pic_old3.pcx"), (Bytes{7, 7}));
    EXPECT_EQ(ReadFile("pic_old1.pcx"), Bytes{1});
    EXPECT_FALSE(platform::KeepUnderFreeName("missing.pcx", "missing_old", ".pcx", kept));
    EXPECT_FALSE(fs::exists("missing_old1.pcx"));
}

// Names outside any one ANSI code page (a folder 遊戲, a file 写真 café.bin) work as ASCII names
// do, through every file service; on Windows through the programs' UTF-8 code page.
TEST(PlatformFiles, NamesOfAnyCharactersWorkAsAsciiNamesDo) {
    ScratchDir dir;
    fs::create_directory(fs::path(u8"遊戲"));
    const std::string folder = platform::NameOf(fs::path(u8"遊戲"));
    const std::string name = platform::NameOf(fs::path(u8"写真 café.bin"));
    const std::string path = platform::NameOf(fs::path(u8"遊戲") / u8"写真 café.bin");
    EXPECT_EQ(platform::PathOf(path), fs::path(u8"遊戲") / u8"写真 café.bin");
#ifdef _WIN32
    EXPECT_EQ(path, "\xe9\x81\x8a\xe6\x88\xb2\\\xe5\x86\x99\xe7\x9c\x9f caf\xc3\xa9.bin");
#endif
    const Bytes one{1, 2, 3};
    ASSERT_TRUE(platform::ReplaceFileContents(path, one.data(), one.size()).Done())
        << std::strerror(errno);
    EXPECT_TRUE(platform::FileExists(path));
    EXPECT_EQ(platform::FindFilesNoCase(folder, name), std::vector<std::string>{name});
    std::vector<std::uint8_t> read;
    EXPECT_EQ(platform::ReadRegularFile(path, 100, read), platform::ReadFailure::None);
    EXPECT_EQ(read, one);
    std::string kept;
    ASSERT_TRUE(
        platform::KeepUnderFreeName(path, platform::NameOf(fs::path(u8"写真_old")), ".bin", kept));
    EXPECT_EQ(ReadFile(fs::path(u8"遊戲") / u8"写真_old1.bin"), one);
    WriteFile(fs::path(u8"遊戲") / fs::path(platform::TempNameFor("x", 7)), Bytes{1});
    EXPECT_EQ(platform::RemoveStaleTempFiles(folder, "x"), 1);
    EXPECT_TRUE(platform::DeleteFile(path));
    EXPECT_FALSE(fs::exists(fs::path(u8"遊戲") / u8"写真 café.bin"));
}

#if defined(__linux__)

// Where flock answers ENOLCK (NFS without its lock daemon), files are written without the
// lock: the replace completes, leaves no temporary file, and a sweep takes only a temporary
// file long untouched, never one a live run may be writing.
TEST(PlatformFiles, WithoutLocksFilesAreWrittenAndOnlyOldOnesSwept) {
    ScratchDir dir;
    testing_support::ShimScope noLocks({.noLocks = true});
    const Bytes one{1, 2, 3}, two{4, 5};
    const platform::ReplaceOutcome outcome =
        platform::ReplaceFiles({platform::NewFile{"a.bin", one.data(), one.size()},
                                platform::NewFile{"b.bin", two.data(), two.size()}});
    EXPECT_TRUE(outcome.Done()) << "step " << static_cast<int>(outcome.step) << ": "
                                << std::strerror(outcome.error);
    {
        platform::TFileStream pack("PFace.zvg");
        pack.WriteBuffer("x", 1);
        pack.Commit();
    }
    EXPECT_EQ(ReadFile("a.bin"), one);
    EXPECT_EQ(ReadFile("b.bin"), two);
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"PFace.zvg", "a.bin", "b.bin"}));

    const std::string young = platform::TempNameFor("PFace.zvg", 1),
                      old = platform::TempNameFor("PFace.zvg", 2);
    WriteFile(young, Bytes{1});
    WriteFile(old, Bytes{2});
    fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(2));
    EXPECT_EQ(platform::RemoveStaleTempFiles(".", "PFace.zvg"), 1);
    EXPECT_TRUE(fs::exists(young));
    EXPECT_FALSE(fs::exists(old));
}

// Where the file system has no second links, the earlier file is copied to its free name and
// stays under its own until it is replaced.
TEST(PlatformFiles, WithoutLinksKeepUnderFreeNameCopiesAndLeavesTheFile) {
    ScratchDir dir;
    testing_support::ShimScope noLinks({.noLinks = true});
    WriteFile("pic.pcx", {7, 7});
    WriteFile("pic_old1.pcx", {1});
    std::string kept;
    ASSERT_TRUE(platform::KeepUnderFreeName("pic.pcx", "pic_old", ".pcx", kept))
        << std::strerror(errno);
    EXPECT_EQ(kept, "pic_old2.pcx");
    EXPECT_EQ(ReadFile("pic_old2.pcx"), (Bytes{7, 7}));
    EXPECT_EQ(ReadFile("pic.pcx"), (Bytes{7, 7}));
    EXPECT_FALSE(platform::KeepUnderFreeName("missing.pcx", "missing_old", ".pcx", kept));
    EXPECT_FALSE(fs::exists("missing_old1.pcx"));
}

#endif

} // namespace
