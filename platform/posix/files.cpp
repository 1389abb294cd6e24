// File services on POSIX systems.
#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const char* a, const std::string& b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir == ".") return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Temporary files that a signal must not leave behind. The handler may only read plain
// memory and call async-signal-safe functions, so the names live in fixed slots claimed
// through lock-free atomics: 0 free, 1 being filled, 2 live.
constexpr int kTempSlots = 32;
char tempSlotName[kTempSlots][4096];
int tempSlotDescriptor[kTempSlots];
std::atomic<int> tempSlotState[kTempSlots];
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

extern "C" void RemoveTempFilesAndReraise(int signal) {
    const int savedErrno = errno;
    for (int i = 0; i < kTempSlots; ++i)
        if (tempSlotState[i].load() == 2) ::unlink(tempSlotName[i]);
    // The default action back and the signal let in, however this handler was installed (a
    // caller may have saved and restored it through signal()), so the process ends as it
    // would have without it.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signal, &defaultAction, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    errno = savedErrno;
    ::raise(signal);
}

void InstallCleanupHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : kCleanupSignals) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0) continue;
            // A handler of the program's own, or a signal it ignores (nohup), is kept.
            if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
            struct sigaction ours {};
            ours.sa_handler = RemoveTempFilesAndReraise;
            sigemptyset(&ours.sa_mask);
            ours.sa_flags = SA_RESETHAND | SA_NODEFER;
            ::sigaction(signal, &ours, nullptr);
        }
    });
}

// An absolute name, so that a change of directory before the signal does not matter.
void RegisterTempFile(const std::string& name, int descriptor) {
    InstallCleanupHandlers();
    std::string absolute = name;
    if (absolute.empty() || absolute[0] != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) return;
        absolute = JoinPath(cwd, name);
    }
    if (absolute.size() >= sizeof tempSlotName[0]) return;
    // A caller that closes and renames the file itself never gives its slot back: a slot whose
    // name is gone (renamed into place or removed) is free again.
    for (const bool reclaim : {false, true}) {
        for (int i = 0; i < kTempSlots; ++i) {
            int expected = reclaim ? 2 : 0;
            if (reclaim && ::access(tempSlotName[i], F_OK) == 0) continue;
            if (!tempSlotState[i].compare_exchange_strong(expected, 1)) continue;
            std::memcpy(tempSlotName[i], absolute.c_str(), absolute.size() + 1);
            tempSlotDescriptor[i] = descriptor;
            tempSlotState[i].store(2);
            return;
        }
    }
    // All slots taken: the file is still removed by its owner and by the next stale sweep.
}

bool EndsWith(const char* text, const std::string& tail) {
    const std::size_t length = std::strlen(text);
    return length >= tail.size() &&
           std::memcmp(text + length - tail.size(), tail.data(), tail.size()) == 0;
}

void UnregisterTempFile(int descriptor, const std::string& name) {
    for (int i = 0; i < kTempSlots; ++i) {
        if (tempSlotState[i].load() == 2 && tempSlotDescriptor[i] == descriptor &&
            EndsWith(tempSlotName[i], name)) {
            tempSlotState[i].store(0);
            return;
        }
    }
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What flock answers where the file system keeps no locks: NFS without its lock daemon, some
// network and FUSE file systems. Files there are written without the lock.
bool LocksUnsupported(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS;
}

// Without locks a live run's file cannot be told from a dead one's but by its age: no run
// takes anywhere near this long between creating its file and renaming it, and the margin
// covers clocks of a network server and its client that disagree.
constexpr time_t kUnlockedStaleAge = 60 * 60;

// Copies the bytes of the file name into the open descriptor out; false with errno set.
bool CopyInto(const std::string& name, int out) {
    const int in = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return false;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = errno;
            ::close(in);
            errno = error;
            return n == 0;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, chunk + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                const int error = w < 0 ? errno : ENOSPC;
                ::close(in);
                errno = error;
                return false;
            }
            done += w;
        }
    }
}

} // namespace

std::filesystem::path PathOf(const std::string& name) {
    return std::filesystem::path(name);
}

std::string NameOf(const std::filesystem::path& path) {
    return path.string();
}

bool FileExists(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DeleteFile(const std::string& name) {
    return ::unlink(name.c_str()) == 0;
}

bool FlushToDisk(std::FILE* file) {
    return ::fsync(::fileno(file)) == 0;
}

bool ReplaceFile(const std::string& source, const std::string& target) {
    return ::rename(source.c_str(), target.c_str()) == 0;
}

std::vector<std::string> FindFilesNoCase(const std::string& dir, const std::string& name) {
    std::vector<std::string> found;
    DIR* folder = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!folder) return found;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strlen(entry->d_name) == name.size() &&
            EqualNoCase(entry->d_name, name, name.size()))
            found.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    std::sort(found.begin(), found.end());
    // The exact name wins over its other spellings.
    if (const auto exact = std::find(found.begin(), found.end(), name); exact != found.end())
        std::rotate(found.begin(), exact, exact + 1);
    return found;
}

std::FILE* CreateTempBeside(const std::string& target, std::string& tempName) {
    static std::atomic<std::uint64_t> counter{0};
    static const std::uint64_t seed = [] {
        std::random_device entropy;
        return (std::uint64_t{entropy()} << 32 | entropy()) ^
               static_cast<std::uint64_t>(::getpid());
    }();
    // A stale sweep of another run may take a name between its creation and its lock; the
    // file is then made again under another name.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::uint64_t random = (seed + 0x9E3779B97F4A7C15u * ++counter) * 0xBF58476D1CE4E5B9u;
        std::string name = TempNameFor(target, random ^ (random >> 31));
        // Created with the permissions a plain create gives, as the pack always had.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        struct stat mine {
        }, named{};
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || LocksUnsupported(errno);
        if (!locked || ::fstat(fd, &mine) != 0 || ::stat(name.c_str(), &named) != 0 ||
            !SameFile(mine, named)) {
            // Not ours any more: a stale sweep took the name (and removes it) first.
            ::close(fd);
            continue;
        }
        std::FILE* file = ::fdopen(fd, "w+b");
        if (!file) {
            const int error = errno;
            ::unlink(name.c_str());
            ::close(fd);
            errno = error;
            return nullptr;
        }
        RegisterTempFile(name, fd);
        tempName = name;
        return file;
    }
    errno = EEXIST;
    return nullptr;
}

TempCommit CommitTempFile(std::FILE* file, const std::string& tempName, const std::string& target) {
    if (!file) return TempCommit::kWriteFailed;
    if (std::fflush(file) != 0 || !FlushToDisk(file)) {
        RemoveTempFile(file, tempName);
        return TempCommit::kWriteFailed;
    }
    // Renamed while still open and locked, so no stale sweep can take it in between.
    if (::rename(tempName.c_str(), target.c_str()) != 0) {
        RemoveTempFile(file, tempName);
        return TempCommit::kReplaceFailed;
    }
    UnregisterTempFile(::fileno(file), tempName);
    // The bytes are on the disk already; a failing close cannot take them back.
    std::fclose(file);
    return TempCommit::kDone;
}

void RemoveTempFile(std::FILE* file, const std::string& tempName) noexcept {
    const int error = errno;
    if (file) UnregisterTempFile(::fileno(file), tempName);
    if (!tempName.empty()) ::unlink(tempName.c_str());
    if (file) std::fclose(file);
    errno = error;
}

int RemoveStaleTempFiles(const std::string& dir, const std::string& target) {
    std::vector<std::string> candidates;
    if (DIR* folder = ::opendir(dir.empty() ? "." : dir.c_str())) {
        while (const dirent* entry = ::readdir(folder))
            if (IsTempNameOf(entry->d_name, target)) candidates.emplace_back(entry->d_name);
        ::closedir(folder);
    }
    int removed = 0;
    for (const std::string& name : candidates) {
        const std::string path = JoinPath(dir, name);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {
        }, now{};
        // A live run holds the lock on its file until the file is renamed into place; where
        // there are no locks, only a file long untouched is taken.
        const auto stale = [&] {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
            return LocksUnsupported(errno) && held.st_mtime < ::time(nullptr) - kUnlockedStaleAge;
        };
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && stale() &&
            ::lstat(path.c_str(), &now) == 0 && SameFile(held, now) && ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

std::FILE* OpenRegularFile(const std::string& name, OpenFailure* failure) {
    OpenFailure dummy;
    OpenFailure& why = failure ? *failure : dummy;
    why = OpenFailure::None;
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? OpenFailure::NotFound
              : errno == EACCES || errno == EPERM ? OpenFailure::PermissionDenied
              : errno == ENXIO ? OpenFailure::NotRegularFile // a socket or a device with no one
                               : OpenFailure::Other;
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = OpenFailure::NotRegularFile;
        ::close(fd);
        errno = ENXIO;
        return nullptr;
    }
    // Reads of a regular file never block; the flag only mattered for the open.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        why = OpenFailure::Other;
        ::close(fd);
    }
    return file;
}

std::int64_t RegularFileSize(std::FILE* file) {
    struct stat st {};
    const int fd = file ? ::fileno(file) : -1;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool KeepUnderFreeName(const std::string& name, const std::string& stem,
                       const std::string& extension, std::string& kept) {
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash);
    const std::string prefix = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    bool linksWork = true;
    for (int k = 1; k < 1'000'000; ++k) {
        const std::string free = FreeNumberedName(dir, stem, extension, k, &k);
        if (free.empty()) break;
        kept = prefix + free;
        if (linksWork) {
            if (::link(name.c_str(), kept.c_str()) == 0) return true;
            if (errno == EEXIST) continue;
            if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK &&
                errno != ENOSYS)
                return false;
            linksWork = false; // FAT and some network file systems have no second links
        }
        // Claimed by an exclusive create and filled with a copy: the file stays under its name
        // until the caller replaces it, so no moment (nor a kill) finds the folder without it.
        const int fd = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (CopyInto(name, fd) && ::fsync(fd) == 0 && ::close(fd) == 0) return true;
        const int error = errno;
        ::close(fd);
        ::unlink(kept.c_str());
        errno = error;
        return false;
    }
    errno = EEXIST;
    return false;
}

} // namespace platform
