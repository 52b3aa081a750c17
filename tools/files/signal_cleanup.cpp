#include "tools/files/signal_cleanup.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

// The temporary files alive now, kept where a signal handler can reach them without
// allocating: fixed slots of fixed size.
constexpr int kSlots = 4;
constexpr size_t kSlotBytes = 4096;
char slots[kSlots][kSlotBytes];
char folderSlots[kSlots][kSlotBytes];  // empty, or the private folder holding the file
volatile sig_atomic_t slotUsed[kSlots];

void RemoveAndReraise(int signal) {
    for (int i = 0; i < kSlots; ++i) {
        if (!slotUsed[i]) continue;
        unlink(slots[i]);
        if (folderSlots[i][0] != '\0') rmdir(folderSlots[i]);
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
    for (int i = 0; i < kSlots; ++i) {
        if (slotUsed[i]) continue;
        std::memcpy(slots[i], path.c_str(), path.size() + 1);
        std::memcpy(folderSlots[i], folder.c_str(), folder.size() + 1);
        slotUsed[i] = 1;
        return;
    }
}

void UnregisterTemporary(const std::string& path) {
    for (int i = 0; i < kSlots; ++i) {
        if (slotUsed[i] && path == slots[i]) slotUsed[i] = 0;
    }
}
