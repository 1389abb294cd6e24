// What WritePortraits does to the folder when runs overlap or die: two runs at once and runs
// killed at any moment never cost the player a portrait, and leave nothing that stays.
#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "facepack/facepack.h"
#include "portrait/pipeline.h"
#include "support/file_system_shims.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// A folder copied from Windows: the portraits in capitals are written over under their own
// names and kept as backups first, so the folder never holds two spellings of one portrait.
TEST(WritePortraits, WritesOverThePortraitsAsTheyAreSpelt) {
    ScratchDir dir;
    WriteFile("face.pcx", EncodePcx(RandomPicture(90, 90, 3)));
    const Bytes painted1 = EncodePcx(RandomPicture(70, 70, 4)),
                painted2 = EncodePcx(RandomPicture(35, 35, 4));
    WriteFile("PIC_H01.PCX", painted1);
    WriteFile("Pic_H02.Pcx", painted2);
    const PortraitResult result = WritePortraits("face.pcx", {});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.backups,
              (std::vector<std::string>{"the earlier PIC_H01.PCX is kept as pic_h01_old1.pcx",
                                        "the earlier Pic_H02.Pcx is kept as pic_h02_old1.pcx"}));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"PIC_H01.PCX", "Pic_H02.Pcx", "face.pcx",
                                               "pic_h01_old1.pcx", "pic_h02_old1.pcx"}));
    EXPECT_EQ(ReadFile("pic_h01_old1.pcx"), painted1);
    EXPECT_EQ(ReadFile("pic_h02_old1.pcx"), painted2);
    EXPECT_NE(ReadFile("PIC_H01.PCX"), painted1);
}

#ifndef _WIN32

// The folder's regular files by content.
std::vector<Bytes> Contents(const fs::path& dir, const std::string& prefix) {
    std::vector<Bytes> contents;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            contents.push_back(ReadFile(entry.path()));
    return contents;
}

bool Holds(const std::vector<Bytes>& contents, const Bytes& wanted) {
    return std::find(contents.begin(), contents.end(), wanted) != contents.end();
}

// Names that are neither a portrait, a backup, the pack nor a source picture.
std::vector<std::string> Leftovers(const fs::path& dir) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string n = entry.path().filename().string();
        const bool backup = (n.rfind("pic_h01_old", 0) == 0 || n.rfind("pic_h02_old", 0) == 0) &&
                            n.size() > 15 && n.compare(n.size() - 4, 4, ".pcx") == 0 &&
                            n.find_first_not_of("0123456789", 11) == n.size() - 4;
        if (!backup && n != "pic_h01.pcx" && n != "pic_h02.pcx" && n != kFacePackName)
            left.push_back(n);
    }
    std::sort(left.begin(), left.end());
    return left;
}

// Runs WritePortraits in a child process in dir; with a gate (a pipe), the child starts when
// every writer of the pipe has closed it.
pid_t StartPortrait(const fs::path& dir, const std::string& picture, const int* gate,
                    const fs::path& report) {
    const pid_t child = fork();
    if (child != 0) return child;
    char byte;
    if (gate && (close(gate[1]) != 0 || read(gate[0], &byte, 1) < 0)) _exit(3);
    if (chdir(dir.c_str()) != 0) _exit(3);
    const PortraitResult result = WritePortraits(picture, {});
    if (!report.empty()) {
        std::string lines = result.error;
        for (const std::string& kept : result.backups)
            lines += kept + "\n";
        WriteFile(report, Bytes(lines.begin(), lines.end()));
    }
    _exit(result.ok ? 0 : 1);
}

// Runs WritePortraits in a child process in dir over and over, from one picture and the other.
pid_t StartPortraitsForever(const fs::path& dir, const std::string& one, const std::string& other) {
    const pid_t child = fork();
    if (child != 0) return child;
    if (chdir(dir.c_str()) != 0) _exit(3);
    for (int i = 0;; ++i)
        WritePortraits(i % 2 ? other : one, {});
}

// Two runs released at the same moment over the same hand-painted portraits: each earlier
// portrait survives, each run names a backup of its own, and one run's portraits remain.
TEST(WritePortraits, TwoRunsAtOnceLoseNoPortrait) {
    ScratchDir dir;
    const fs::path sources = dir.Path() / "sources";
    fs::create_directory(sources);
    WriteFile(sources / "a.pcx", EncodePcx(RandomPicture(90, 90, 1)));
    WriteFile(sources / "b.pcx", EncodePcx(RandomPicture(80, 80, 2)));
    constexpr int kRounds = 200;
    int lost = 0, sameBackupName = 0, failed = 0, leftover = 0;
    Bytes made[2][2]; // what each source makes, for pic_h01 and pic_h02
    for (int round = 0; round < kRounds; ++round) {
        const fs::path game = dir.Path() / ("game" + std::to_string(round));
        fs::create_directory(game);
        const Bytes painted1 = EncodePcx(RandomPicture(70, 70, 1000 + round)),
                    painted2 = EncodePcx(RandomPicture(35, 35, 1000 + round));
        WriteFile(game / "pic_h01.pcx", painted1);
        WriteFile(game / "pic_h02.pcx", painted2);
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        pid_t runs[2];
        for (int i = 0; i < 2; ++i)
            runs[i] = StartPortrait(game, (sources / (i ? "b.pcx" : "a.pcx")).string(), gate,
                                    dir.Path() / ("report" + std::to_string(i)));
        close(gate[0]);
        close(gate[1]);
        for (const pid_t run : runs) {
            int status = 0;
            ASSERT_EQ(waitpid(run, &status, 0), run);
            ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
            if (WEXITSTATUS(status) != 0) ++failed;
        }
        const std::vector<Bytes> large = Contents(game, "pic_h01"),
                                 small = Contents(game, "pic_h02");
        if (!Holds(large, painted1) || !Holds(small, painted2)) ++lost;
        const Bytes report0 = ReadFile(dir.Path() / "report0"),
                    report1 = ReadFile(dir.Path() / "report1");
        if (!report0.empty() && report0 == report1) ++sameBackupName;
        if (!Leftovers(game).empty()) ++leftover;
        // The portraits in place are one run's, whole.
        if (round == 0) {
            ScratchDir alone;
            for (int i = 0; i < 2; ++i) {
                ASSERT_TRUE(WritePortraits((sources / (i ? "b.pcx" : "a.pcx")).string(), {}).ok);
                made[i][0] = ReadFile("pic_h01.pcx");
                made[i][1] = ReadFile("pic_h02.pcx");
            }
        }
        const Bytes now1 = ReadFile(game / "pic_h01.pcx"), now2 = ReadFile(game / "pic_h02.pcx");
        EXPECT_TRUE(now1 == made[0][0] || now1 == made[1][0]) << "round " << round;
        EXPECT_TRUE(now2 == made[0][1] || now2 == made[1][1]) << "round " << round;
        fs::remove_all(game);
    }
    EXPECT_EQ(lost, 0) << "rounds of " << kRounds << " that lost a painted portrait";
    EXPECT_EQ(sameBackupName, 0) << "rounds of " << kRounds << " whose runs named one backup";
    EXPECT_EQ(failed, 0) << "runs of " << 2 * kRounds << " that failed";
    EXPECT_EQ(leftover, 0) << "rounds of " << kRounds << " that left a file";
}

// A run killed at any moment leaves the folder as the next run can use it: the painted
// portraits survive, the next make succeeds, and afterwards no temporary file is left.
TEST(WritePortraits, ARunKilledAtAnyMomentLosesAndLeavesNothing) {
    ScratchDir dir;
    const fs::path game = dir.Path() / "game";
    fs::create_directory(game);
    WriteFile("a.pcx", EncodePcx(RandomPicture(90, 90, 1)));
    WriteFile("b.pcx", EncodePcx(RandomPicture(80, 80, 2)));
    const Bytes painted1 = EncodePcx(RandomPicture(70, 70, 77)),
                painted2 = EncodePcx(RandomPicture(35, 35, 77));
    WriteFile(game / "pic_h01.pcx", painted1);
    WriteFile(game / "pic_h02.pcx", painted2);
    constexpr int kKills = 60;
    std::mt19937 random(20261215);
    std::set<std::string> left;
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t run = StartPortraitsForever(game, (dir.Path() / "a.pcx").string(),
                                                (dir.Path() / "b.pcx").string());
        ASSERT_GT(run, 0);
        // Anywhere in a run: the delay spans several.
        usleep(std::uniform_int_distribution<useconds_t>(0, 150000)(random));
        ::kill(run, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(run, &status, 0), run);
        BoxRecorder boxes;
        ZIMAGE image;
        fs::current_path(game);
        const bool made = MakeFace(nullptr, image);
        fs::current_path(dir.Path());
        EXPECT_TRUE(made) << "kill " << kill;
        for (const std::string& name : Leftovers(game))
            left.insert(name);
    }
    EXPECT_EQ(left.size(), 0u) << "files left after " << kKills << " kills and makes, such as "
                               << (left.empty() ? std::string() : *left.begin());
    EXPECT_TRUE(Holds(Contents(game, "pic_h01"), painted1));
    EXPECT_TRUE(Holds(Contents(game, "pic_h02"), painted2));
    for (const Bytes& backup : Contents(game, "pic_h0"))
        EXPECT_FALSE(backup.empty());
}

#if defined(__linux__)

// Where the file system keeps no locks, a portrait and a make complete as anywhere else and
// leave no temporary file.
TEST(WritePortraits, WithoutLocksAPortraitAndAMakeLeaveNothing) {
    ScratchDir dir;
    WriteFile("a.pcx", EncodePcx(RandomPicture(90, 90, 1)));
    testing_support::ShimScope noLocks({.noLocks = true});
    const PortraitResult result = WritePortraits("a.pcx", {});
    EXPECT_TRUE(result.ok) << result.error;
    BoxRecorder boxes;
    ZIMAGE image;
    EXPECT_TRUE(MakeFace(nullptr, image));
    EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>{"a.pcx"});
}

// Where the file system has no second links, a run killed just before or just after any of
// its renames leaves both portraits in place for the next make, and the painted ones kept.
TEST(WritePortraits, WithoutLinksARunKilledAtEachRenameLosesNothing) {
    ScratchDir dir;
    WriteFile("a.pcx", EncodePcx(RandomPicture(90, 90, 1)));
    const Bytes painted1 = EncodePcx(RandomPicture(70, 70, 77)),
                painted2 = EncodePcx(RandomPicture(35, 35, 77));
    int kills = 0;
    for (const bool before : {true, false}) {
        for (int rename = 1;; ++rename) {
            SCOPED_TRACE((before ? "killed before rename " : "killed after rename ") +
                         std::to_string(rename));
            const fs::path game = dir.Path() / "game";
            fs::remove_all(game);
            fs::create_directory(game);
            WriteFile(game / "pic_h01.pcx", painted1);
            WriteFile(game / "pic_h02.pcx", painted2);
            const pid_t run = fork();
            ASSERT_GE(run, 0);
            if (run == 0) {
                testing_support::fileSystemShims = {
                    .noLinks = true, .killAtRename = rename, .killBeforeRename = before};
                if (chdir(game.c_str()) != 0) _exit(3);
                _exit(WritePortraits((dir.Path() / "a.pcx").string(), {}).ok ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(run, &status, 0), run);
            if (!WIFSIGNALED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0);
                break; // the run ended before that rename
            }
            ++kills;
            BoxRecorder boxes;
            ZIMAGE image;
            fs::current_path(game);
            EXPECT_TRUE(MakeFace(nullptr, image));
            fs::current_path(dir.Path());
            EXPECT_TRUE(Holds(Contents(game, "pic_h01"), painted1));
            EXPECT_TRUE(Holds(Contents(game, "pic_h02"), painted2));
            EXPECT_EQ(Leftovers(game), std::vector<std::string>{});
            ASSERT_LT(rename, 20) << "a run that never ends";
        }
    }
    EXPECT_GE(kills, 4) << "each portrait's rename, killed before and after";
}

#endif

#endif

} // namespace
