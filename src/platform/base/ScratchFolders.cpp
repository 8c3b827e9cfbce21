/*
 * Keeps a process-wide list of folders and deletes them when SIGTERM or SIGINT arrives. Track and
 * Forget edit the list under one mutex; a detached thread waits for the signals, takes that mutex
 * and removes what is listed.
 */
#include "platform/base/ScratchFolders.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace citydrive::scratch {

namespace {
std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::filesystem::path>& Folders() {
    static std::vector<std::filesystem::path> folders;
    return folders;
}

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}
}  // namespace

void Track(const std::filesystem::path& folder) {
    const std::lock_guard lock(Mutex());
    Folders().push_back(folder);
}

void Forget(const std::filesystem::path& folder) {
    const std::lock_guard lock(Mutex());
    auto& folders = Folders();
    // Drops every equal entry, so a folder tracked twice is forgotten at once.
    folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
}

void RemoveOnStopSignals() {
    const sigset_t set = StopSignals();
    // sigwait needs the signals blocked. Threads started after this inherit the mask; those
    // already running keep their own and could still take the signal.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) {
            return;
        }
        // Held to the end: no folder is tracked or forgotten meanwhile.
        Mutex().lock();
        for (const auto& folder : Folders()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        // Ended by the signal itself, so that whoever waits sees why.
        ::signal(signal, SIG_DFL);
        // While the signal is blocked in this thread, raise would only leave it pending.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        raise(signal);
    }).detach();
}

}  // namespace citydrive::scratch
