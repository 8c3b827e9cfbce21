#include "BackendSession.h"

#include <cstdlib>
#include <stdexcept>

#include "EmbeddedServer.h"
#include "core/GameConfig.h"
#include "platform/Settings.h"
#include "platform/crypto/Crypto.h"
#include "platform/store/PreferenceStore.h"

namespace citydrive {

namespace {
std::filesystem::path FreshFolder() {
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 10; ++attempt) {
        auto candidate = base / ("citydrive-run-" + crypto::RandomAlphanumeric(10));
        if (std::filesystem::create_directory(candidate)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
            return candidate;
        }
    }
    throw std::runtime_error("cannot create a temporary data folder in " + base.string());
}
}  // namespace

BackendSession::BackendSession(const Options& options) {
    if (options.backendUrl.empty()) {
        server_ = server::EmbeddedServer::Start();
        baseUrl_ = server_->BaseUrl();
        setenv("CITYDRIVE_BASE_URL", baseUrl_.c_str(), 1);
        setenv("CITYDRIVE_WITHDRAW_URL", server_->WithdrawUrl().c_str(), 1);
        setenv("CITYDRIVE_PRIVATE_KEY", server_->PrivateKey().c_str(), 1);
        setenv("CITYDRIVE_WEB_CLIENT_ID", server_->WebClientId().c_str(), 1);
    } else {
        baseUrl_ = options.backendUrl;
        if (baseUrl_.back() != '/') {
            baseUrl_ += '/';
        }
        setenv("CITYDRIVE_BASE_URL", baseUrl_.c_str(), 1);
        setenv("CITYDRIVE_WITHDRAW_URL", (baseUrl_ + "currencies/list?").c_str(), 1);
    }
    Settings::Reload();
    GameConfig::ApplyStartValues();

    if (options.dataDir.empty()) {
        dataDir_ = FreshFolder();
        ownsDataDir_ = true;
    } else {
        dataDir_ = options.dataDir;
    }
    PreferenceStore::Open(dataDir_);
}

BackendSession::~BackendSession() {
    PreferenceStore::CloseCurrent();
    if (server_) {
        server_->Stop();
    }
    if (ownsDataDir_) {
        std::error_code ignored;
        std::filesystem::remove_all(dataDir_, ignored);
    }
}

}  // namespace citydrive
