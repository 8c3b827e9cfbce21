/*
 * Runs the whole backend inside the calling process. Start() settles the data folder and the keys,
 * opens the store, builds the context and hands both to the front and the admin object, then
 * serves from a background thread. Binding happens on the calling thread, so the ports are known
 * before that thread exists. Stop(), which the destructor also calls, undoes this in reverse: end
 * serving, join the thread, then delete the folder if Start() made it.
 */
#include "service/EmbeddedServer.h"

#include <stdlib.h>

#include <atomic>
#include <stdexcept>

#include "platform/base/Crypto.h"
#include "platform/base/ScratchFolders.h"
#include "service/ApiServer.h"
#include "service/ServerContext.h"
#include "storage/OpenStore.h"

namespace citydrive::server {

namespace {

constexpr std::size_t kPrivateKeyLength = 30;

// mkdtemp replaces the trailing XXXXXX in place, so `pattern` holds the real folder name
// afterwards. The folder stays tracked until Stop() forgets it.
std::filesystem::path MakeTemporaryFolder(const std::filesystem::path& parent) {
    std::string pattern = ((parent.empty() ? std::filesystem::temp_directory_path() : parent) /
                           "citydrive-server-XXXXXX")
                              .string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    scratch::Track(pattern);
    return pattern;
}

}  // namespace

std::unique_ptr<EmbeddedServer> EmbeddedServer::Start(const EmbeddedServerOptions& options) {
    std::unique_ptr<EmbeddedServer> server(new EmbeddedServer());
    if (options.dataDir.empty()) {
        server->dataDir_ = MakeTemporaryFolder(options.scratchParent);
        server->ownsDataDir_ = true;
    } else {
        std::filesystem::create_directories(options.dataDir);
        server->dataDir_ = options.dataDir;
    }
    server->privateKey_ = options.privateKey.empty() ? crypto::RandomAlphanumeric(kPrivateKeyLength)
                                                     : options.privateKey;
    server->identityKey_ = options.identityKey.empty()
                               ? crypto::Base64UrlEncode(crypto::RandomBytes(32))
                               : options.identityKey;
    server->webClientId_ = options.webClientId;
    const std::string tokenKey =
        options.tokenKey.empty() ? crypto::ToString(crypto::RandomBytes(32)) : options.tokenKey;

    auto store =
        OpenStore(options.store.empty() ? (server->dataDir_ / "citydrive-server.db").string()
                                        : options.store);
    server->context_ = std::make_shared<ServerContext>(
        store, server->privateKey_, tokenKey, server->identityKey_, server->webClientId_,
        options.passwordCost, options.clock, options.limits);
    // Mail settings are completed here because the ApiServer below receives the context as shared
    // const data.
    server->context_->mail = options.mail;
    if (server->context_->mail.folder.empty()) {
        server->context_->mail.folder = server->dataDir_ / "mail";
    }
    server->admin_ = std::make_unique<Admin>(store, options.passwordCost, options.clock);
    server->api_ = std::make_unique<ApiServer>(server->context_, TlsFiles{}, options.front);
    server->port_ = server->api_->Bind("127.0.0.1", 0);
    if (options.metrics) {
        server->metricsPort_ = server->api_->BindMetrics("127.0.0.1", 0);
    }
    // Tells the waiting loop that Listen() returned before the server was seen running; without it
    // a failed start would spin forever. The throw destroys `server`, whose Stop() still removes a
    // temporary folder.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    server->thread_ = std::thread([api = server->api_.get(), ended] {
        api->Listen();
        *ended = true;
    });
    // Stop() before the loop runs would be lost, so wait for it to start.
    while (!server->api_->IsRunning()) {
        if (*ended) {
            server->thread_.join();
            throw std::runtime_error("the embedded server failed to start");
        }
        std::this_thread::yield();
    }
    return server;
}

EmbeddedServer::~EmbeddedServer() { Stop(); }

const Metrics& EmbeddedServer::metrics() const { return *context_->metrics; }

std::string EmbeddedServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::filesystem::path EmbeddedServer::MailDir() const { return context_->mail.folder; }

std::string EmbeddedServer::WithdrawUrl() const { return BaseUrl() + "currencies/list?"; }

void EmbeddedServer::Stop() {
    if (api_) {
        api_->Stop();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    // The front, the admin object and the context are released first, as they share the store
    // whose file may lie in this folder. From then on metrics(), MailDir() and admin() must not be
    // called, since they dereference these pointers.
    if (ownsDataDir_) {
        api_.reset();
        admin_.reset();
        context_.reset();
        // With an error code, a failed deletion does not throw, which matters because the
        // destructor runs this.
        std::error_code ignored;
        std::filesystem::remove_all(dataDir_, ignored);
        scratch::Forget(dataDir_);
        ownsDataDir_ = false;
    }
}

}  // namespace citydrive::server
