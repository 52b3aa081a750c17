#include "tools/files/signal_cleanup.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <new>

namespace {

// The temporary files alive now, kept where a signal handler can reach them without
// allocating: a list of fixed-size slots that only grows (a slot is made outside the handler,
// filled, then linked in), so that any number of staged inputs is removed on a signal.
constexpr size_t kSlotBytes = 4096;
struct Slot {
    char path[kSlotBytes];
    char folder[kSlotBytes];  // empty, or the private folder holding the file
    volatile sig_atomic_t used = 0;
    Slot* next = nullptr;
};
std::atomic<Slot*> slots{nullptr};

void RemoveAndReraise(int signal) {
    for (Slot* slot = slots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next) {
        if (!slot->used) continue;
        unlink(slot->path);
        if (slot->folder[0] != '\0') rmdir(slot->folder);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void InstallSignalCleanup() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Past a file size limit a write is to fail and be reported, not to end the process
    // with the temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader of standard output that goes away (SIGPIPE) ends the tool the same way.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction action {};
        action.sa_handler = RemoveAndReraise;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
}

void RegisterTemporary(const std::string& path, const std::string& folder) {
    if (path.size() >= kSlotBytes || folder.size() >= kSlotBytes) return;
    Slot* slot = slots.load(std::memory_order_acquire);
    while (slot != nullptr && slot->used) slot = slot->next;
    const bool made = slot == nullptr;
    if (made) {
        slot = new (std::nothrow) Slot();
        if (slot == nullptr) return;
    }
    std::memcpy(slot->path, path.c_str(), path.size() + 1);
    std::memcpy(slot->folder, folder.c_str(), folder.size() + 1);
    slot->used = 1;
    if (made) {
        slot->next = slots.load(std::memory_order_relaxed);
        slots.store(slot, std::memory_order_release);
    }
}

void UnregisterTemporary(const std::string& path) {
    for (Slot* slot = slots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next) {
        if (slot->used && path == slot->path) slot->used = 0;
    }
}
