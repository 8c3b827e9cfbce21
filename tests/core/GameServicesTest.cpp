/*
 * Checks that ConnectGameServices makes the game's secret preferences protected and feeds the
 * stored login token into the jwt header of the shared HTTP client. The tests work on static
 * state, so SetUp resets it, connects the services and opens an in-memory store.
 */
#include <gtest/gtest.h>

#include "core/GameServices.h"
#include "core/PreferenceKeys.h"
#include "platform/http/HttpClient.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/ProtectedValues.h"

namespace citydrive {
namespace {

class GameServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HttpClient::ResetForTests();
        PreferenceStore::ResetForTests();
        // Emptied before the connection, so a key that a test finds protected was not left so by
        // an earlier test.
        ProtectedValues::SetProtectedKeys({});
        ConnectGameServices();
        PreferenceStore::OpenInMemory();
    }
    void TearDown() override {
        HttpClient::ResetForTests();
        PreferenceStore::ResetForTests();
    }
};

TEST_F(GameServicesTest, TheGamesSecretsAreProtectedAndNothingElse) {
    for (std::string_view key : PreferenceKeys::kProtected) {
        EXPECT_TRUE(ProtectedValues::IsProtectedKey(key)) << key;
    }
    EXPECT_FALSE(ProtectedValues::IsProtectedKey(PreferenceKeys::kPlayerEmail));
    ProtectedValues::SetString(PreferenceKeys::kPlayerPwd, "Secret#123");
    EXPECT_TRUE(ProtectedValues::IsSealed(
        PreferenceStore::Current().GetString(PreferenceKeys::kPlayerPwd)));
}

TEST_F(GameServicesTest, TheJwtHeaderCarriesTheStoredLoginToken) {
    ProtectedValues::SetString(PreferenceKeys::kIdToken, "stored-token");
    EXPECT_EQ(HttpClient::Shared().JwtHeader().at("jwt"), "stored-token");
    // A value written before protection existed is read as it is.
    PreferenceStore::Current().SetString(PreferenceKeys::kIdToken, "plain-legacy-token");
    // The header follows the store at each call: the same client first gave the sealed token, now
    // gives the plain one, and after the deletion keeps the entry with an empty value.
    EXPECT_EQ(HttpClient::Shared().JwtHeader().at("jwt"), "plain-legacy-token");
    ProtectedValues::DeleteKey(PreferenceKeys::kIdToken);
    EXPECT_EQ(HttpClient::Shared().JwtHeader().at("jwt"), "");
}

}  // namespace
}  // namespace citydrive
