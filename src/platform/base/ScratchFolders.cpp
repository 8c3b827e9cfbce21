#include "platform/base/ScratchFolders.h"

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>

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
// The run's other threads go on while its folders are removed, and a file
// one of them makes meanwhile (a database's journal) would keep a folder
// alive. So the folder is moved aside first, where nothing reaches it by
// its path, and removed there; a folder made again at the old path (the
// parents of a file being created) goes too.
void RemoveWhileInUse(const std::filesystem::path& folder) {
    std::filesystem::path aside = folder;
    aside += ".stopping";
    for (int pass = 0; pass < 3; ++pass) {
        std::error_code failed;
        std::filesystem::rename(folder, aside, failed);
        std::filesystem::remove_all(failed ? folder : aside, failed);
        if (!std::filesystem::exists(folder, failed) && !std::filesystem::exists(aside, failed)) {
            return;
        }
    }
}
}  // namespace

std::filesystem::path MakeTracked(const std::filesystem::path& pattern) {
    std::string name = pattern.string();
    const std::lock_guard lock(Mutex());
    if (mkdtemp(name.data()) == nullptr) {
        return {};
    }
    Folders().emplace_back(name);
    return name;
}

void Forget(const std::filesystem::path& folder) {
    const std::lock_guard lock(Mutex());
    auto& folders = Folders();
    folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
}

void RemoveOnStopSignals() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) {
            return;
        }
        // Held to the end: no folder is tracked or forgotten meanwhile.
        Mutex().lock();
        for (const auto& folder : Folders()) {
            RemoveWhileInUse(folder);
        }
        // Ended by the signal itself, so that whoever waits sees why.
        ::signal(signal, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        raise(signal);
    }).detach();
}

}  // namespace citydrive::scratch
