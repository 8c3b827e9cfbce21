#include "BackendSession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "core/GameConfig.h"
#include "core/Settings.h"
#include "platform/base/Crypto.h"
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

// The kept backend's keys, one a line: the signing key the game shares, the
// login-token key, the development identity key. They outlive the process,
// or the next run's logins and signed bodies would be refused.
struct KeptKeys {
    std::string signing, token, identity;
};

KeptKeys KeysOf(const std::filesystem::path& folder) {
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    if (failed) {
        throw BackendSession::StartError("cannot create the local backend's folder " +
                                         folder.string() + ": " + failed.message());
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, failed);
    const std::filesystem::path path = folder / "keys";
    if (!std::filesystem::exists(path)) {
        KeptKeys keys{crypto::RandomAlphanumeric(30), crypto::RandomAlphanumeric(48),
                      crypto::Base64UrlEncode(crypto::RandomBytes(32))};
        const std::string text = keys.signing + "\n" + keys.token + "\n" + keys.identity + "\n";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool written =
            fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        const bool synced = written && ::fsync(fd) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        if (!synced) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            throw BackendSession::StartError("cannot write the local backend's keys to " +
                                             path.string());
        }
        return keys;
    }
    std::ifstream in(path);
    KeptKeys keys;
    if (!std::getline(in, keys.signing) || !std::getline(in, keys.token) ||
        !std::getline(in, keys.identity) || keys.signing.size() < 30 || keys.token.size() < 32 ||
        keys.identity.empty()) {
        throw BackendSession::StartError("the local backend's keys in " + path.string() +
                                         " cannot be read; --fresh starts over with a new backend");
    }
    return keys;
}

// Starting over: the device forgets its account, progress and kept bodies,
// and the kept backend its database. Only what the game itself keeps there
// is removed, whatever else the folder holds.
void StartOver(const std::filesystem::path& backendDir) {
    PreferenceStore& store = PreferenceStore::Current();
    store.DeleteAll();
    store.Flush();
    if (!backendDir.empty()) {
        std::error_code failed;
        std::filesystem::remove_all(backendDir, failed);
        if (failed) {
            throw BackendSession::StartError("cannot remove the local backend in " +
                                             backendDir.string() + ": " + failed.message());
        }
    }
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
    if (options.fresh) {
        try {
            StartOver(options.backendDir);
        } catch (const StoreError& error) {
            PreferenceStore::AbandonCurrent();
            throw StartError(std::string("cannot start over: ") + error.what());
        } catch (const StartError&) {
            PreferenceStore::AbandonCurrent();
            throw;
        }
    }

    if (options.backendUrl.empty()) {
        server::EmbeddedServerOptions backend;
        if (options.backendDir.empty()) {
            // A throwaway backend: its accounts live in a folder of this
            // process, removed when the session ends, and it listens on
            // loopback only, so the production hash cost would guard no
            // stored hash against anyone.
            backend.passwordCost = server::PasswordHasher::Cost::Minimum;
            backend.scratchParent = memory;
        } else {
            // Kept on disk, its password hashes have the production cost.
            KeptKeys keys;
            try {
                keys = KeysOf(options.backendDir);
            } catch (const StartError&) {
                PreferenceStore::AbandonCurrent();
                throw;
            }
            backend.dataDir = options.backendDir;
            keptDir_ = options.backendDir;
            backend.privateKey = keys.signing;
            backend.tokenKey = keys.token;
            backend.identityKey = keys.identity;
        }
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
    if (!embedded()) {
        return "backend: " + baseUrl_;
    }
    const std::string line =
        "backend: the reference backend, started in this process at " + baseUrl_;
    return keptDir_.empty() ? line : line + ", its database kept in " + keptDir_.string();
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
