#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "CommandRun.h"
#include "core/PreferenceKeys.h"
#include "platform/engine/StaticReset.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/Prefs.h"
#include "platform/store/StoreTestFiles.h"
#include "service/EmbeddedServer.h"
#include "support/ScopedEnv.h"
#include "support/StubServer.h"

namespace citydrive {
namespace {

using Keys = PreferenceKeys;
using testing::RunCommand;
using testing::TempFolder;

constexpr const char* kEmail = "kept-driver@citydrive.test";
constexpr const char* kPassword = "Kept-pass-9";

class PlayCommandTest : public ::testing::Test {
  protected:
    PlayCommandTest() { StaticReset::RunAll(); }
    ~PlayCommandTest() override { StaticReset::RunAll(); }

    // The device of a player whose account the game remembers.
    void RememberAccount(const std::string& email, const std::string& password) {
        PreferenceStore::Open(device.path());
        Prefs::SetInt(Keys::kLoggedIn, 1);
        Prefs::SetInt(Keys::kRegisterWithUs, 1);
        Prefs::SetString(Keys::kPlayerEmail, email);
        Prefs::SetString(Keys::kPlayerPwd, password);
        PreferenceStore::CloseCurrent();
        StaticReset::RunAll();
    }

    std::string RememberedEmail() {
        PreferenceStore::Open(device.path());
        const std::string email = Prefs::GetString(Keys::kPlayerEmail);
        PreferenceStore::CloseCurrent();
        return email;
    }

    TempFolder device;
    // Any key: these backends check no signature.
    testing::ScopedEnv key_{"CITYDRIVE_PRIVATE_KEY", std::string(44, 'A')};
};

// What another connection reads from the device's store now.
std::string PlainPrefOnDisk(const std::filesystem::path& device, const std::string& key) {
    std::string value;
    sqlite3* db = nullptr;
    const std::string file = (device / PreferenceStore::kDatabaseFileName).string();
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?", -1, &select, nullptr) ==
                SQLITE_OK &&
            sqlite3_bind_text(select, 1, key.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_step(select) == SQLITE_ROW) {
            value = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        }
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return value;
}

// While the backend is busy, the remembered account is waited for (the game
// logs in again and again) and never replaced by a new one; the run fails.
TEST_F(PlayCommandTest, ABusyLoginNeverMakesANewAccount) {
    RememberAccount(kEmail, kPassword);
    std::atomic<int> logins{0};
    std::atomic<int> registrations{0};
    testing::StubServer busy;
    testing::RouteBusyLogins(busy, logins);
    busy.Routes().Post("/user/register",
                       [&registrations](const httplib::Request&, httplib::Response& res) {
                           ++registrations;
                           res.status = 500;
                       });
    busy.Start();
    const auto run = RunCommand({"play", "--levels", "0-0", "--backend", busy.Url("/"),
                                 "--data-dir", device.path().string()});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(registrations, 0) << run.out;
    EXPECT_GT(logins, 2) << run.out;
    EXPECT_NE(run.out.find("not replaced"), std::string::npos) << run.out;
    EXPECT_EQ(RememberedEmail(), kEmail);
}

// The credentials a run makes up are on disk when its registration reaches
// the backend, so a kill during it leaves them for the next run.
TEST_F(PlayCommandTest, FreshCredentialsAreOnDiskBeforeTheRegistrationIsSent) {
    std::mutex seenMutex;
    std::string sent;
    std::string onDisk;
    testing::StubServer cut;
    cut.Routes().Post("/user/register", [&](const httplib::Request& req, httplib::Response& res) {
        const std::lock_guard lock(seenMutex);
        sent = nlohmann::json::parse(req.body).at("email").get<std::string>();
        onDisk = PlainPrefOnDisk(device.path(), std::string(Keys::kPlayerEmail));
        res.status = 503;
    });
    cut.Start();
    const auto run = RunCommand({"play", "--levels", "0-0", "--backend", cut.Url("/"), "--data-dir",
                                 device.path().string()});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // The screen says nothing of why; the transcript does.
    EXPECT_NE(run.out.find("the backend call that failed: POST /user/register -> 503"),
              std::string::npos)
        << run.out;
    const std::lock_guard lock(seenMutex);
    ASSERT_FALSE(sent.empty()) << run.out;
    EXPECT_EQ(onDisk, sent);
}

// A registration cut short before the backend made the account: the next
// run finds the remembered account unknown and registers that one, with its
// own credentials; when it was made, the next run logs in to it.
TEST_F(PlayCommandTest, ARegistrationCutShortIsCompletedWithItsOwnCredentials) {
    server::EmbeddedServerOptions options;
    options.passwordCost = server::PasswordHasher::Cost::Minimum;
    auto backend = server::EmbeddedServer::Start(options);
    testing::ScopedEnv key("CITYDRIVE_PRIVATE_KEY", backend->PrivateKey());
    RememberAccount(kEmail, kPassword);

    const auto first = RunCommand({"play", "--levels", "0-0", "--backend", backend->BaseUrl(),
                                   "--data-dir", device.path().string()});
    EXPECT_EQ(first.status, 0) << first.out;
    EXPECT_NE(first.out.find(std::string("registration as ") + kEmail), std::string::npos)
        << first.out;
    const auto earned = backend->admin().Balance(kEmail);
    EXPECT_GT(earned, 0);

    StaticReset::RunAll();
    const auto second = RunCommand({"play", "--levels", "0-0", "--backend", backend->BaseUrl(),
                                    "--data-dir", device.path().string()});
    EXPECT_EQ(second.status, 0) << second.out;
    EXPECT_EQ(second.out.find("registration as"), std::string::npos) << second.out;
    EXPECT_EQ(backend->admin().Balance(kEmail), 2 * earned);
    backend->Stop();
}

// A vehicle that must be bought is checked before playing: a device without
// an account is refused before anything starts, and a remembered account
// below the price fails before a level; one it can pay for is bought.
TEST_F(PlayCommandTest, AVehicleToBuyIsCheckedBeforePlaying) {
    const auto fresh = RunCommand({"play", "--levels", "0-0", "--vehicle", "4"});
    EXPECT_EQ(fresh.status, 2);
    EXPECT_EQ(fresh.out, "");
    EXPECT_TRUE(fresh.err.starts_with("citydrive play: vehicle 4 costs 5000 points")) << fresh.err;
    EXPECT_EQ(fresh.err.find('\n'), fresh.err.size() - 1) << fresh.err;

    server::EmbeddedServerOptions options;
    options.passwordCost = server::PasswordHasher::Cost::Minimum;
    auto backend = server::EmbeddedServer::Start(options);
    testing::ScopedEnv key("CITYDRIVE_PRIVATE_KEY", backend->PrivateKey());
    const std::vector<std::string> play = {"play",
                                           "--levels",
                                           "0-0",
                                           "--backend",
                                           backend->BaseUrl(),
                                           "--data-dir",
                                           device.path().string()};
    auto with = [&](const char* vehicle) {
        auto args = play;
        args.insert(args.end(), {"--vehicle", vehicle});
        StaticReset::RunAll();
        return RunCommand(args);
    };
    RememberAccount(kEmail, kPassword);
    ASSERT_EQ(RunCommand(play).status, 0);
    const auto earned = backend->admin().Balance(kEmail);
    ASSERT_GT(earned, 500);
    ASSERT_LT(earned, 2500);

    const auto tooDear = with("3");
    EXPECT_EQ(tooDear.status, 1);
    EXPECT_NE(tooDear.out.find("FAILED: vehicle 3 costs 2500 points and the account has " +
                               std::to_string(earned)),
              std::string::npos)
        << tooDear.out;
    EXPECT_EQ(tooDear.out.find("level 0 started"), std::string::npos) << tooDear.out;

    const auto bought = with("1");
    EXPECT_EQ(bought.status, 0) << bought.out;
    EXPECT_NE(bought.out.find("buying it for 500"), std::string::npos) << bought.out;
    backend->Stop();
}

}  // namespace
}  // namespace citydrive
