#include "tools/files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <vector>

#include "tools/base/file_reasons.h"

namespace {

using Clock = std::chrono::steady_clock;

double waitSeconds = kDefaultLockWaitSeconds;

// The files this process holds exclusively: its own readers need no lock of their own there,
// and taking one would wait for the process itself.
std::vector<FileIdentity>& HeldExclusively() {
    static std::vector<FileIdentity> held;
    return held;
}

FileIdentity IdentityOfStat(const struct stat& info) {
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

void OnAlarm(int) {}

constexpr suseconds_t kRepeatMicros = 20000;

// Interrupts a blocking flock when the time is up: SIGALRM without SA_RESTART makes it return
// EINTR. The timer repeats, so that a signal that arrives just before flock starts to wait is
// followed by another. The process has one thread, so the timer and the handler are its own.
class AlarmAt {
  public:
    explicit AlarmAt(Clock::time_point when) {
        struct sigaction action {};
        action.sa_handler = OnAlarm;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, &previous_);
        const auto left =
            std::max<Clock::duration>(when - Clock::now(), std::chrono::milliseconds(1));
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        itimerval timer{};
        timer.it_value.tv_sec = static_cast<time_t>(micros / 1000000);
        timer.it_value.tv_usec = static_cast<suseconds_t>(micros % 1000000);
        timer.it_interval.tv_usec = kRepeatMicros;
        setitimer(ITIMER_REAL, &timer, nullptr);
    }
    ~AlarmAt() {
        itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &previous_, nullptr);
    }
    AlarmAt(const AlarmAt&) = delete;
    AlarmAt& operator=(const AlarmAt&) = delete;

  private:
    struct sigaction previous_ {};
};

enum class Locked { kYes, kBusy, kFailed };

// flock with a deadline: at once when the lock is free, else waiting until `deadline`.
Locked LockBy(int fd, int operation, Clock::time_point deadline) {
    if (flock(fd, operation | LOCK_NB) == 0) return Locked::kYes;
    if (errno != EWOULDBLOCK) return Locked::kFailed;
    while (Clock::now() < deadline) {
        AlarmAt alarm(deadline);
        if (flock(fd, operation) == 0) return Locked::kYes;
        if (errno != EINTR) return Locked::kFailed;
    }
    return Locked::kBusy;
}

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", seconds);
    return text;
}

}  // namespace

bool IdentityOf(const std::string& path, FileIdentity* out) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    *out = IdentityOfStat(info);
    return true;
}

void SetLockWait(double seconds) {
    waitSeconds = seconds;
}

double LockWait() {
    return waitSeconds;
}

FileLock::~FileLock() {
    if (fd_ < 0) return;
    if (exclusive_) {
        auto& held = HeldExclusively();
        const auto it = std::find(held.begin(), held.end(), identity_);
        if (it != held.end()) held.erase(it);
    }
    close(fd_);  // closing the only descriptor of the open file lets its lock go
}

bool FileLock::Acquire(const std::string& path, Mode mode, std::string* error) {
    path_ = path;
    exclusive_ = mode == Mode::kExclusive;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::max(0.0, waitSeconds)));
    const int operation = exclusive_ ? LOCK_EX : LOCK_SH;
    for (;;) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            *error = "cannot open: " + SystemReason(errno);
            return false;
        }
        struct stat info {};
        if (fstat(fd, &info) != 0) {
            *error = "cannot open: " + SystemReason(errno);
            close(fd);
            return false;
        }
        identity_ = IdentityOfStat(info);
        const auto& held = HeldExclusively();
        if (std::find(held.begin(), held.end(), identity_) != held.end()) {
            close(fd);
            if (exclusive_) {
                *error = "is already being edited by this command";
                return false;
            }
            nested_ = true;
            return true;
        }
        // Only regular files are locked: a pipe or a device has no other writer to wait for.
        if (!S_ISREG(info.st_mode)) {
            fd_ = fd;
            exclusive_ = false;
            return true;
        }
        const Locked locked = LockBy(fd, operation, deadline);
        if (locked == Locked::kFailed) {
            *error = "cannot lock: " + SystemReason(errno);
            close(fd);
            return false;
        }
        if (locked == Locked::kBusy) {
            // Another edit holds it, or (for an edit) only readers do: then say so.
            const bool onlyReaders = exclusive_ && flock(fd, LOCK_SH | LOCK_NB) == 0;
            close(fd);
            busy_ = true;
            *error = std::string(onlyReaders ? "is being read by another process"
                                             : "is being edited by another process") +
                     " (waited " + SecondsText(std::max(0.0, waitSeconds)) +
                     " s; --wait SECONDS waits longer)";
            return false;
        }
        // The lock was taken on the file the name named when it was opened; an edit that held
        // it may have renamed its copy over the name since.
        FileIdentity now;
        if (IdentityOf(path, &now) && now == identity_) {
            fd_ = fd;
            if (exclusive_) HeldExclusively().push_back(identity_);
            return true;
        }
        close(fd);
    }
}

bool FileLock::StillNamed() const {
    FileIdentity now;
    return IdentityOf(path_, &now) && now == identity_;
}

bool LockReplacedOutput(const std::string& path, FileLock* lock, std::string* error) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return true;
    std::string why;
    if (lock->Acquire(path, FileLock::Mode::kExclusive, &why) || !lock->busy()) return true;
    *error = why;
    return false;
}
