/*
 * Pins the table of preference keys: how numbered keys are spelled, which strings the lookup
 * accepts, which kind and flags an entry carries, and what a logout deletes. The tests read only
 * static functions and constants and open no store, so they need no setup and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/PreferenceKeys.h"

namespace citydrive {
namespace {

using Kind = PreferenceStore::Kind;

TEST(PreferenceKeys, NumberedKeysAppendTheNumberInDecimal) {
    EXPECT_EQ(PreferenceKeys::Level(3), "level3");
    EXPECT_EQ(PreferenceKeys::Level(50), "level50");
    EXPECT_EQ(PreferenceKeys::Vehicle(0), "Vehicle0");
    EXPECT_EQ(PreferenceKeys::Subject(17), "subject17");
    EXPECT_EQ(PreferenceKeys::Message(17), "message17");
    EXPECT_EQ(PreferenceKeys::CreatedAt(17), "createdAt17");
}

TEST(PreferenceKeys, FindKnowsEveryKeyTheGameStores) {
    struct Case {
        const char* key;
        const char* entry;  // nullptr: not a key of the game
    };
    // A numbered key resolves to the entry of its prefix, so "level50" gives "level". The number
    // must be present and in plain decimal: "level", "level03" and "level-1" find nothing. Case
    // counts, which rules out "vehicle0", and a key without a number does not accept one, as
    // "idtoken2" shows.
    const Case cases[] = {
        {"idtoken", "idtoken"},
        {"num_coins", "num_coins"},
        {"level3", "level"},
        {"level50", "level"},
        {"Vehicle0", "Vehicle"},
        {"subject17", "subject"},
        {"createdAt2", "createdAt"},
        {"message9", "message"},
        {"UID", "UID"},
        {"level", nullptr},
        {"level03", nullptr},
        {"levelx", nullptr},
        {"level-1", nullptr},
        {"vehicle0", nullptr},
        {"idtoken2", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const PreferenceKeys::Entry* entry = PreferenceKeys::Find(c.key);
        if (c.entry == nullptr) {
            EXPECT_EQ(entry, nullptr) << c.key;
        } else {
            // Stops the test on a missing entry, because the next line reads through the pointer.
            ASSERT_NE(entry, nullptr) << c.key;
            EXPECT_EQ(entry->name, c.entry) << c.key;
        }
    }
}

TEST(PreferenceKeys, KindsOfTheKeysThatOtherCodeReliesOn) {
    EXPECT_EQ(PreferenceKeys::Find("loggedIn")->kind, Kind::Int);
    EXPECT_EQ(PreferenceKeys::Find("num_coins")->kind, Kind::Int);
    EXPECT_EQ(PreferenceKeys::Find("type")->kind, Kind::Text);
    EXPECT_EQ(PreferenceKeys::Find("rateForSelectedCurrency")->kind, Kind::Text);
    EXPECT_EQ(PreferenceKeys::Find("Vehicle4")->kind, Kind::Int);
    EXPECT_EQ(PreferenceKeys::Find("subject4")->kind, Kind::Text);
    // The kind is optional: this key is in the table, yet its entry names no kind.
    EXPECT_FALSE(PreferenceKeys::Find("scoresfromserver")->kind.has_value());
    EXPECT_TRUE(PreferenceKeys::Find("userGoogleAccountAccessCode")->isProtected);
    EXPECT_FALSE(PreferenceKeys::Find("userGoogleAccountEmail")->isProtected);
}

TEST(PreferenceKeys, LogoutDeletesInItsOrderAndKeepsTheDeviceKeys) {
    // Copied into a vector so that one comparison covers content and order: a key added, dropped
    // or moved fails the test.
    const std::vector<std::string_view> order(PreferenceKeys::kDeletedAtLogout.begin(),
                                              PreferenceKeys::kDeletedAtLogout.end());
    EXPECT_EQ(order, (std::vector<std::string_view>{
                         "registerwithus", "idtoken", "UID", "signin", "playerEmail", "playerpwd",
                         "num_coins", "server", "type", "scoresfromserver", "leaderboardbtn",
                         "loggedIn", "guest", "Google", "userSelectedGoogleSignIn",
                         "userGoogleAccountEmail", "userGoogleAccountAccessCode"}));
    // A numbered key stands here for its whole family, since "level1" is answered by the entry
    // "level".
    for (const char* kept : {"reffcode", "level1", "Vehicle0", "MyControl", "fcmtoken", "symbol",
                             "subject1", "TotalCash", "error", "firstTime"}) {
        EXPECT_FALSE(PreferenceKeys::Find(kept)->deletedAtLogout) << kept;
    }
    EXPECT_EQ(PreferenceKeys::kWrittenAtLogout, "privacypanel");
    EXPECT_EQ(PreferenceKeys::kWrittenAtLogoutValue, 1);
}

}  // namespace
}  // namespace citydrive
