// Putting the earlier portraits back.
#include "app/restoreface.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "facepack/facepack.h"
#include "platform/files.h"
#include "portrait/pipeline.h"

namespace fs = std::filesystem;

namespace {

// A kept portrait is small; anything larger than this is not one.
constexpr std::uint64_t kMaxBackupBytes = 16u << 20;

bool SameNoCase(const std::string& a, std::size_t from, const std::string& b) {
    if (a.size() < from + b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i) {
        char x = a[from + i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// K of a name stem + K + extension in any spelling, or nothing.
std::optional<int> BackupNumber(const std::string& name, const std::string& stem,
                                const std::string& extension) {
    if (name.size() <= stem.size() + extension.size() || !SameNoCase(name, 0, stem) ||
        !SameNoCase(name, name.size() - extension.size(), extension))
        return std::nullopt;
    const std::string digits =
        name.substr(stem.size(), name.size() - stem.size() - extension.size());
    if (digits.size() > 6 || digits[0] == '0') return std::nullopt;
    int k = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        k = k * 10 + (c - '0');
    }
    return k;
}

// The newest backup of a portrait in the current directory: the highest K; empty for none.
std::string NewestBackup(const PORTRAIT& portrait) {
    const std::string stem = BackupStem(portrait), extension = BackupExtension(portrait);
    std::string newest;
    int highest = 0;
    std::error_code error;
    for (fs::directory_iterator entry(".", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = platform::NameOf(entry->path().filename());
        const std::optional<int> k = BackupNumber(name, stem, extension);
        if (k && *k > highest && platform::FileExists(name)) {
            highest = *k;
            newest = name;
        }
    }
    return newest;
}

void Say(platform::WindowHandle owner, const std::string& body, bool failed) {
    platform::ShowMessageBox(
        owner, body, kRestoreCaption,
        platform::MB_OK | (failed ? platform::MB_ICONERROR : platform::MB_ICONINFORMATION), 0);
}

struct Swap {
    const PORTRAIT* portrait = nullptr;
    std::string backup, target;
    bool targetExists = false;
    std::vector<std::uint8_t> bytes;
    std::string aside; // the replaced portrait's second name until it takes the backup's
};

} // namespace

RestoreOutcome RestorePortraits(platform::WindowHandle owner, const std::string& folder,
                                ZIMAGE& image) {
    std::vector<Swap> swaps;
    std::vector<std::string> staying;
    for (const PORTRAIT& portrait : PORTRAITS) {
        Swap swap;
        swap.portrait = &portrait;
        swap.backup = NewestBackup(portrait);
        const PortraitTarget target = PortraitTargetIn(".", portrait);
        swap.target = target.name;
        swap.targetExists = target.exists;
        if (swap.backup.empty())
            staying.push_back(target.name);
        else
            swaps.push_back(std::move(swap));
    }
    if (swaps.empty()) {
        Say(owner,
            "No earlier portraits in " + folder + ": there is no " + BackupStem(PORTRAITS[0]) +
                "N" + BackupExtension(PORTRAITS[0]) + " or " + BackupStem(PORTRAITS[1]) + "N" +
                BackupExtension(PORTRAITS[1]) + ", so nothing was changed.",
            true);
        return RestoreOutcome::NoBackup;
    }
    for (Swap& swap : swaps) {
        errno = 0;
        if (platform::ReadRegularFile(swap.backup, kMaxBackupBytes, swap.bytes) !=
            platform::ReadFailure::None) {
            Say(owner,
                swap.backup + ": cannot be read" +
                    (errno ? std::string(": ") + std::strerror(errno) : std::string()) +
                    "; nothing was changed.",
                true);
            return RestoreOutcome::CannotWrite;
        }
    }

    std::vector<platform::NewFile> files;
    for (const Swap& swap : swaps)
        files.push_back({swap.target, swap.bytes.data(), swap.bytes.size()});
    std::string aside;
    // The portrait being replaced gets a second name of its own first, as the portrait maker
    // keeps one; it takes the backup's name once the backup's bytes are in place.
    const auto keepAside = [&](const platform::NewFile& file) {
        for (Swap& swap : swaps) {
            if (swap.target != file.target || !swap.targetExists) continue;
            if (!platform::KeepUnderFreeName(swap.target, BackupStem(*swap.portrait),
                                             BackupExtension(*swap.portrait), aside))
                return false;
            swap.aside = aside;
        }
        return true;
    };
    const platform::ReplaceOutcome outcome = platform::ReplaceFiles(files, keepAside);
    if (!outcome.Done()) {
        Say(owner,
            files[outcome.file].target + ": cannot be put back: " + std::strerror(outcome.error),
            true);
        return RestoreOutcome::CannotWrite;
    }
    std::string used;
    std::vector<std::string> kept;
    for (const Swap& swap : swaps) {
        used += (used.empty() ? "" : ", ") + swap.target + " from " + swap.backup;
        if (swap.aside.empty()) {
            // Nothing was replaced: the backup itself became the portrait.
            platform::DeleteFile(swap.backup);
            continue;
        }
        // Renamed over the backup, whose bytes are now the portrait's: nothing is lost if this
        // fails, the replaced portrait then stays under the name it has.
        kept.push_back(platform::ReplaceFile(swap.aside, swap.backup) ? swap.backup : swap.aside);
    }
    std::string body = "Earlier portraits back in " + folder + ": " + used + ".";
    if (kept.size() == 1) body += " The portrait it replaced is kept as " + kept[0] + ".";
    if (kept.size() == 2)
        body += " The portraits they replaced are kept as " + kept[0] + " and " + kept[1] + ".";
    for (const std::string& name : staying)
        body += " " + name + " has no earlier portrait and stays as it is.";
    Say(owner, body, false);
    return MakeFace(owner, image) ? RestoreOutcome::Made : RestoreOutcome::MakeFailed;
}
