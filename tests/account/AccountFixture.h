#pragma once
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "account/UserLoginHandler.h"
#include "core/GameConfig.h"
#include "platform/base/Crypto.h"
#include "platform/engine/GameObject.h"
#include "platform/http/FramePacing.h"
#include "platform/http/HttpClient.h"
#include "platform/sdk/GameServicesSignIn.h"
#include "platform/store/PreferenceStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "scenes/BuildScenes.h"
#include "service/EmbeddedServer.h"
#include "support/EngineFixture.h"
#include "tokens/IdentityToken.h"

namespace citydrive::testing {

// The main-menu scene against the reference backend running in this
// process, with the preference store in a fresh data folder and the sign-in
// SDK's local account issuing ID tokens that the backend trusts.
class AccountFixture : public EngineFixture {
  protected:
    static constexpr const char* kPassword = "Str0ng!pass";
    static constexpr const char* kGoogleEmail = "driver.google@example.com";

    AccountFixture() {
        server::EmbeddedServerOptions options;
        options.passwordCost = server::PasswordHasher::Cost::Minimum;
        backend = server::EmbeddedServer::Start(options);
        dataDir = std::filesystem::temp_directory_path() /
                  ("citydrive-account-" + crypto::RandomAlphanumeric(12));
        PreferenceStore::Open(dataDir);
        GameConfig::baseUrl = backend->BaseUrl();
        UseGoogleAccount(kGoogleEmail);
        PaceFramesByNetwork(*engine);
        engine->AddEndOfFrameHook([this] { NoteAccountRequest(); });
    }

    ~AccountFixture() override {
        // The engine runs its end-of-frame hooks once more as it shuts down,
        // and one of them belongs to this fixture: it goes first.
        screens.reset();
        engine.reset();
        HttpClient::ResetForTests();
        PreferenceStore::ResetForTests();
        backend->Stop();
        std::error_code ignored;
        std::filesystem::remove_all(dataDir, ignored);
    }

    void UseGoogleAccount(const std::string& email) {
        GameServicesSignIn::SetAccount(email, "sub-" + email);
        const std::string key = backend->IdentityKey();
        const std::string client = backend->WebClientId();
        GameServicesSignIn::SetTokenIssuer(
            [key, client](const std::string& mail, const std::string& sub) {
                return server::IssueIdentityToken(key, client, mail, sub, std::chrono::hours(1));
            });
    }

    // Loads the main menu, as the start scene does, and lets it settle.
    void OpenMenu() {
        scenes::RegisterBuildScenes();
        engine->LoadNow(scenes::kMainMenuScene);
        Settle();
        account = UserLoginHandler::Instance.get();
        ASSERT_NE(account, nullptr);
    }

    // Runs frames until no request is in flight and the SDK updates that
    // could start one have run.
    void Settle() {
        NoteAccountRequest();
        ASSERT_TRUE(screens->Settle()) << screens->failure();
    }

    // A successful login goes on with the score refresh, which replaces the
    // controller's currentRequest; tests of the account calls read the last
    // account call here instead.
    void NoteAccountRequest() {
        UserLoginHandler* handler = UserLoginHandler::Instance.get();
        if (handler != nullptr && !handler->currentRequest.uri.empty() &&
            handler->currentRequest.uri.find("user/scores") == std::string::npos) {
            lastAccountRequest = handler->currentRequest;
        }
    }
    RequestOptions lastAccountRequest;

    static GameObject* Shown(const std::string& name) { return GameObject::Find(name); }
    static bool IsShown(const std::string& name) { return ScreenDriver::IsShown(name); }
    void Click(const std::string& name) {
        ASSERT_TRUE(screens->Click(name, 0)) << screens->failure();
    }
    void Type(const std::string& name, const std::string& text) {
        ASSERT_TRUE(screens->Type(name, text)) << screens->failure();
    }
    static std::string TextOf(const std::string& name) {
        return IsShown(name) ? ScreenDriver::TextOf(name) : "<hidden>";
    }
    // Fills the shown registration screen as a player does and sends it.
    void Register(const std::string& email, const std::string& password, const std::string& again,
                  const std::string& referral = "") {
        Type("RegisterEmailField", email);
        Type("RegisterPasswordField", password);
        Type("RegisterRetryPasswordField", again);
        Type("RegisterReferralField", referral);
        Click("RegisterButton");
        Settle();
    }
    static std::string Toast() { return IsShown("Toast") ? TextOf("ToastText") : ""; }

    // A Google-only account at the backend, made as the game's first Google
    // login would.
    void CreateGoogleAccount(const std::string& email) {
        httplib::Client client("127.0.0.1", backend->Port());
        const std::string token =
            server::IssueIdentityToken(backend->IdentityKey(), backend->WebClientId(), email,
                                       "sub-" + email, std::chrono::hours(1));
        Json body = {
            {"email", email}, {"loginType", "google"}, {"password", ""}, {"userToken", token}};
        auto answer = client.Post("/user/login", body.dump(), "application/json");
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
    }

    // Every byte of every file of the data folder.
    std::string DataFolderBytes() const {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dataDir)) {
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
        return all;
    }

    std::unique_ptr<server::EmbeddedServer> backend;
    std::filesystem::path dataDir;
    UserLoginHandler* account = nullptr;
};

}  // namespace citydrive::testing
