#pragma once
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "account/UserLoginHandler.h"
#include "backend/ScoreOutbox.h"
#include "backend/ServerCallbacksHandler.h"
#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/http/FramePacing.h"
#include "platform/http/HttpClient.h"
#include "platform/store/Prefs.h"
#include "platform/store/StoreTestFiles.h"
#include "service/EmbeddedServer.h"
#include "support/EngineFixture.h"
#include "support/ScopedEnv.h"

namespace citydrive::testing {

// The reference backend in this process, the game pointed at it, and helpers
// to log a player in and run frames until every answer has arrived.
class ScoreBackendFixture : public EngineFixture {
  protected:
    static constexpr const char* kPassword = "Secret#123";

    ScoreBackendFixture() {
        PaceFramesByNetwork(*engine);
        StartBackend();
    }

    // Starts (or starts again, on the same data and keys) the backend.
    void StartBackend() {
        server::EmbeddedServerOptions options;
        options.passwordCost = server::PasswordHasher::Cost::Minimum;
        options.tokenKey = std::string(48, 'k');
        options.dataDir = folder_.path() / "backend";
        if (server_) {
            options.privateKey = server_->PrivateKey();
        }
        server_.reset();
        server_ = server::EmbeddedServer::Start(options);
        PointGameAt(server_->BaseUrl());
        keyEnv_.emplace("CITYDRIVE_PRIVATE_KEY", server_->PrivateKey());
    }

    void StopBackend() { server_->Stop(); }

    // Points the settings, and the reporters already created, at `baseUrl`.
    void PointGameAt(const std::string& baseUrl) {
        urlEnv_.reset();
        urlEnv_.emplace("CITYDRIVE_BASE_URL", baseUrl);
        GameConfig::baseUrl = baseUrl;
        if (auto* reporter = ServerCallbacksHandler::server.get()) {
            reporter->basePath = baseUrl;
        }
        if (auto* account = UserLoginHandler::Instance.get()) {
            account->basePath = baseUrl;
        }
    }

    // Creates the player on the backend and stores a login as the account
    // flows do.
    void LogIn(const std::string& email) {
        if (!created_.contains(email)) {
            server_->admin().CreateUser(email, kPassword);
            created_.insert(email);
        }
        httplib::Client client("127.0.0.1", server_->Port());
        const nlohmann::json body = {{"email", email}, {"password", kPassword}};
        const auto answer = client.Post("/user/login", body.dump(), "application/json");
        ASSERT_TRUE(answer) << "login got no answer";
        ASSERT_EQ(answer->status, 200) << answer->body;
        Prefs::SetInt(PreferenceKeys::kLoggedIn, 1);
        Prefs::SetString(PreferenceKeys::kPlayerEmail, email);
        Prefs::SetString(PreferenceKeys::kSignedInEmail, email);
        Prefs::SetString(PreferenceKeys::kIdToken,
                         nlohmann::json::parse(answer->body).at("token").get<std::string>());
        GameConfig::isLoggedIn = true;
    }

    std::int64_t Balance(const std::string& email) { return server_->admin().Balance(email); }

    // Runs frames until no request is pending, then one more.
    void RunUntilAnswered() {
        engine->RunFrame();
        ASSERT_TRUE(screens->WaitForBackend(60)) << screens->failure();
        engine->RunFrame();
    }

    TempFolder folder_;
    std::unique_ptr<server::EmbeddedServer> server_;
    std::set<std::string> created_;
    std::optional<ScopedEnv> urlEnv_;
    std::optional<ScopedEnv> keyEnv_;
};

}  // namespace citydrive::testing
