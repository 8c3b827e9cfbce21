#include "BackendSession.h"

#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "core/GameConfig.h"
#include "core/Settings.h"
#include "platform/base/ScratchFolders.h"
#include "platform/http/HttpClient.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/StoreError.h"
#include "service/EmbeddedServer.h"

namespace citydrive {

namespace {
// A folder in memory for the in-process backend's database: it is removed when
// the session ends, so the durable commit each answer waits for protects
// nothing, and on a disk it is most of the time a score post takes. Empty when
// there is none, and the backend uses the temporary folder.
std::filesystem::path MemoryFolder() {
    constexpr long kTmpfsMagic = 0x01021994;
    std::vector<std::string> candidates;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
        candidates.emplace_back(runtime);
    }
    candidates.emplace_back("/dev/shm");
    for (const auto& folder : candidates) {
        struct statfs info {};
        if (statfs(folder.c_str(), &info) == 0 && static_cast<long>(info.f_type) == kTmpfsMagic &&
            access(folder.c_str(), W_OK | X_OK) == 0) {
            return folder;
        }
    }
    return {};
}

// A fresh device folder is thrown away with the session like the backend's
// database: in memory when there is a memory folder, so that saving the
// preferences, closing the store and removing the folder wait for no disk.
std::filesystem::path FreshFolder(const std::filesystem::path& memory) {
    const auto base = memory.empty() ? std::filesystem::temp_directory_path() : memory;
    std::string pattern = (base / "citydrive-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {  // made 0700
        throw std::runtime_error("cannot create a temporary data folder in " + base.string());
    }
    scratch::Track(pattern);
    return pattern;
}
}  // namespace

void BackendSession::SetSetting(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    savedEnvironment_.emplace_back(name,
                                   old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
}

BackendSession::BackendSession(const Options& options) {
    if (!options.backendUrl.empty()) {
        if (auto refusal = HttpClient::AddressRefusal(options.backendUrl)) {
            throw StartError("--backend: " + *refusal);
        }
        Settings::Reload();
        if (Settings::Get().privateKey.empty()) {
            throw StartError(
                "--backend: it needs the backend's signing key in CITYDRIVE_PRIVATE_KEY: without "
                "it no "
                "score can be signed");
        }
    }

    // The data folder before the backend: a folder that cannot be used stops
    // the run before anything started.
    const std::filesystem::path memory = MemoryFolder();
    if (options.dataDir.empty()) {
        dataDir_ = FreshFolder(memory);
        ownsDataDir_ = true;
    } else {
        dataDir_ = options.dataDir;
    }
    try {
        PreferenceStore::Open(dataDir_);
    } catch (const StoreError& error) {
        if (ownsDataDir_) {
            std::error_code ignored;
            std::filesystem::remove_all(dataDir_, ignored);
            scratch::Forget(dataDir_);
        }
        throw StartError(error.what());
    }

    if (options.backendUrl.empty()) {
        server::EmbeddedServerOptions backend;
        // A throwaway backend: its accounts live in a folder of this process,
        // removed when the session ends, and it listens on loopback only, so
        // the production hash cost would guard no stored hash against anyone.
        backend.passwordCost = server::PasswordHasher::Cost::Minimum;
        backend.scratchParent = memory;
        // One player sends one request at a time: a few workers and one I/O
        // thread serve it, and the hundreds a shared server keeps would only
        // be started and joined.
        backend.front.workers = 4;
        backend.front.ioThreads = 1;
        server_ = server::EmbeddedServer::Start(backend);
        baseUrl_ = server_->BaseUrl();
        SetSetting("CITYDRIVE_BASE_URL", baseUrl_);
        SetSetting("CITYDRIVE_WITHDRAW_URL", server_->WithdrawUrl());
        SetSetting("CITYDRIVE_PRIVATE_KEY", server_->PrivateKey());
        SetSetting("CITYDRIVE_WEB_CLIENT_ID", server_->WebClientId());
    } else {
        baseUrl_ = options.backendUrl;
        if (baseUrl_.back() != '/') {
            baseUrl_ += '/';
        }
        SetSetting("CITYDRIVE_BASE_URL", baseUrl_);
        SetSetting("CITYDRIVE_WITHDRAW_URL", baseUrl_ + "currencies/list?");
    }
    Settings::Reload();
    GameConfig::ApplyStartValues();
}

std::unique_ptr<BackendSession> BackendSession::StartFor(std::string_view command,
                                                         const Options& options,
                                                         std::ostream& err) {
    try {
        return std::make_unique<BackendSession>(options);
    } catch (const StartError& error) {
        std::string why = error.what();
        std::replace(why.begin(), why.end(), '\n', ' ');
        err << "citydrive " << command << ": " << why << '\n';
        return nullptr;
    }
}

std::optional<std::string> BackendSession::SaveProblem() {
    try {
        PreferenceStore::Current().Flush();
        return std::nullopt;
    } catch (const StoreError& error) {
        return error.what();
    }
}

std::string BackendSession::Description() const {
    return embedded() ? "backend: the reference backend, started in this process at " + baseUrl_
                      : "backend: " + baseUrl_;
}

BackendSession::~BackendSession() {
    PreferenceStore::CloseCurrent();
    if (server_) {
        server_->Stop();
    }
    if (ownsDataDir_) {
        std::error_code ignored;
        std::filesystem::remove_all(dataDir_, ignored);
        scratch::Forget(dataDir_);
    }
    for (auto it = savedEnvironment_.rbegin(); it != savedEnvironment_.rend(); ++it) {
        if (it->second) {
            setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            unsetenv(it->first.c_str());
        }
    }
    Settings::Reload();
}

}  // namespace citydrive
