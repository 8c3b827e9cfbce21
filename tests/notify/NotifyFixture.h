/*
 * Builds the world the notification tests share: an in-memory preference store, a loopback backend
 * and a main menu with a player logged in. The constructor registers the routes, starts the stub
 * and points the game's base URL at it; a test then calls LoadMenu, presses controls and reads
 * back the recorded requests. Teardown runs from the users of the store and the network down to
 * the stub itself.
 */
#pragma once
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/engine/GameObject.h"
#include "platform/http/FramePacing.h"
#include "platform/http/HttpClient.h"
#include "platform/sdk/PushMessaging.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Text.h"
#include "scenes/BuildScenes.h"
#include "support/EngineFixture.h"
#include "support/StubServer.h"

namespace citydrive::testing {

// The main menu of a logged-in player, its backend a stub on loopback that
// answers the push and inbox calls (the list answer is the test's) and
// records every request it answered.
class NotifyFixture : public EngineFixture {
  protected:
    static constexpr const char* kJwt = "jwt-of-the-player";

    NotifyFixture() {
        // Captures nothing and is copied into each handler, because the handlers run long after
        // this constructor's locals are gone.
        const auto answer = [](httplib::Response& response, const std::string& body) {
            response.set_content(body, "application/json");
        };
        stub.Routes().Put("/user/fcm",
                          [answer](const httplib::Request&, httplib::Response& response) {
                              answer(response, R"({"code":200,"message":"Notifications on"})");
                          });
        stub.Routes().Get("/user/notifications",
                          [this, answer](const httplib::Request&, httplib::Response& response) {
                              // The handler runs on a server thread while the test may be
                              // replacing the body through SetList.
                              std::lock_guard lock(mutex_);
                              answer(response, listBody_);
                          });
        stub.Routes().Put(
            "/user/notifications", [answer](const httplib::Request&, httplib::Response& response) {
                answer(response, R"({"code":200,"message":"Notification marked as read"})");
            });
        stub.Start();
        PreferenceStore::OpenInMemory();
        GameConfig::baseUrl = stub.Url("/");
        PaceFramesByNetwork(*engine);
    }

    ~NotifyFixture() override {
        // The scene's push listener goes first, so the SDK's thread writes
        // nothing while the store closes.
        screens.reset();
        engine.reset();
        HttpClient::ResetForTests();
        PreferenceStore::ResetForTests();
        stub.Stop();
    }

    // The token and the login flag are written after the first frame, so on a test's first load
    // the scene starts up without them and only later presses see a logged-in player.
    void LoadMenu() {
        scenes::RegisterBuildScenes();
        engine->LoadNow(scenes::kMainMenuScene);
        engine->RunFrame();
        Prefs::SetString(PreferenceKeys::kIdToken, kJwt);
        GameConfig::isLoggedIn = true;
    }

    // Takes effect for list answers given after the call; one already sent keeps the old body.
    void SetList(const std::string& body) {
        std::lock_guard lock(mutex_);
        listBody_ = body;
    }

    // Presses a shown control, then lets every call it made be answered.
    void Press(const std::string& name) {
        // A failed ASSERT returns from this helper only. The calling test is marked as failed but
        // goes on with its next line.
        ASSERT_TRUE(screens->Click(name, 0)) << screens->failure();
        ASSERT_TRUE(screens->Settle()) << screens->failure();
    }

    std::vector<RecordedRequest> Requests(const std::string& method,
                                          const std::string& path) const {
        std::vector<RecordedRequest> found;
        for (const auto& request : stub.Requests()) {
            if (request.method == method && request.path == path) {
                found.push_back(request);
            }
        }
        return found;
    }

    // Find passes over an object whose panel is closed, so this tells shown from hidden and not
    // merely existing from missing.
    static bool Shown(const std::string& name) { return GameObject::Find(name) != nullptr; }
    static std::string TextOf(const std::string& name) { return ScreenDriver::TextOf(name); }

    // Members are destroyed in reverse order, so the mutex and list body below, which a handler
    // uses, go before this one. The Stop call in the destructor comes ahead of both.
    StubServer stub;

  private:
    mutable std::mutex mutex_;
    // An empty inbox until a test calls SetList. The unread count is a JSON string here, not a
    // number.
    std::string listBody_ = R"({"code":200,"data":[],"unreadNotification":"0"})";
};

}  // namespace citydrive::testing
