#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/store/PreferenceStore.h"
#include "platform/store/ProtectedValues.h"

namespace citydrive {

// Every key the game keeps in the preference store, in one place. Every read
// uses the store's own defaults: 0 for an integer, the empty text for a text.
// Keys marked protected are read and written through ProtectedValues.
struct PreferenceKeys {
    using Kind = PreferenceStore::Kind;

    // Account (integer unless noted).
    static constexpr std::string_view kLoggedIn =
        "loggedIn";  // 1 after a login; presence drives auto-login
    static constexpr std::string_view kPlayerEmail = "playerEmail";        // text
    static constexpr std::string_view kPlayerPwd = "playerpwd";            // text, protected
    static constexpr std::string_view kRegisterWithUs = "registerwithus";  // 1 e-mail, 0 Google
    static constexpr std::string_view kIdToken = "idtoken";    // text, protected: the "jwt" header
    static constexpr std::string_view kReffCode = "reffcode";  // text: own referral code
    static constexpr std::string_view kSignIn = "signin";
    static constexpr std::string_view kGuest = "guest";
    static constexpr std::string_view kFirstTime = "firstTime";  // 1 after a Google login
    static constexpr std::string_view kError = "error";          // last login error class: 1, 2, 3
    static constexpr std::string_view kPrivacyPanel = "privacypanel";  // 1 at logout
    static constexpr std::string_view kUserSelectedGoogleSignIn = "userSelectedGoogleSignIn";
    static constexpr std::string_view kUserGoogleAccountEmail = "userGoogleAccountEmail";  // text
    static constexpr std::string_view kUserGoogleAccountAccessCode =
        "userGoogleAccountAccessCode";  // text, protected: Google ID token

    // Points.
    static constexpr std::string_view kNumCoins =
        "num_coins";                                       // total as last read from the backend
    static constexpr std::string_view kServer = "server";  // amount of the pending score post
    static constexpr std::string_view kType = "type";      // text: label of the pending score post
    // Text: JSON list of the signed score bodies not yet acknowledged, each
    // with the e-mail of its account. Kept at logout: a body waits for its
    // own account to log in again on this device.
    static constexpr std::string_view kScoreOutbox = "scoreOutbox";
    // The e-mail of the account whose login answer gave the "jwt" token now
    // stored; "playerEmail" is written before the backend answers, so it may
    // name an account that was refused. Kept at logout: it only counts while
    // a token is stored.
    static constexpr std::string_view kSignedInEmail = "signedInEmail";
    // Seconds to add to the device clock to read the backend's, learned from
    // its answers; 0 while the two agree.
    static constexpr std::string_view kBackendClockOffset = "backendClockOffset";
    // Text: UTC milliseconds before which no score body is sent, as the
    // backend's Retry-After asked.
    static constexpr std::string_view kScoreHoldUntil = "scoreHoldUntil";

    // Driving game.
    static constexpr std::string_view kLevelPrefix = "level";      // + level index: 1 = completed
    static constexpr std::string_view kMyControl = "MyControl";    // 0 steering wheel, 1 touch
    static constexpr std::string_view kVehiclePrefix = "Vehicle";  // + vehicle index: 1 = owned
    static constexpr std::string_view kTotalCash = "TotalCash";    // garage balance

    // Wallet (all text; rate and denominator are decimal numbers as text).
    static constexpr std::string_view kSymbol = "symbol";
    static constexpr std::string_view kRateForSelectedCurrency = "rateForSelectedCurrency";
    static constexpr std::string_view kDenominatorForSelectedCurrency =
        "denominatorForSelectedCurrency";

    // Notifications (all text).
    static constexpr std::string_view kFcmToken = "fcmtoken";
    static constexpr std::string_view kSubjectPrefix = "subject";      // + notification id
    static constexpr std::string_view kMessagePrefix = "message";      // + notification id
    static constexpr std::string_view kCreatedAtPrefix = "createdAt";  // + notification id

    // Never written, only deleted at logout; they have no kind.
    static constexpr std::string_view kUid = "UID";
    static constexpr std::string_view kGoogle = "Google";
    static constexpr std::string_view kScoresFromServer = "scoresfromserver";
    static constexpr std::string_view kLeaderboardBtn = "leaderboardbtn";

    struct Entry {
        std::string_view name;
        std::optional<Kind> kind;  // nullopt: no value is ever written
        bool isPrefix;             // the name followed by a decimal number
        bool isProtected;
        bool deletedAtLogout;
    };

    static constexpr std::array kAll = {
        Entry{kLoggedIn, Kind::Int, false, false, true},
        Entry{kPlayerEmail, Kind::Text, false, false, true},
        Entry{kPlayerPwd, Kind::Text, false, true, true},
        Entry{kRegisterWithUs, Kind::Int, false, false, true},
        Entry{kIdToken, Kind::Text, false, true, true},
        Entry{kReffCode, Kind::Text, false, false, false},
        Entry{kSignIn, Kind::Int, false, false, true},
        Entry{kGuest, Kind::Int, false, false, true},
        Entry{kFirstTime, Kind::Int, false, false, false},
        Entry{kError, Kind::Int, false, false, false},
        Entry{kPrivacyPanel, Kind::Int, false, false, false},
        Entry{kUserSelectedGoogleSignIn, Kind::Int, false, false, true},
        Entry{kUserGoogleAccountEmail, Kind::Text, false, false, true},
        Entry{kUserGoogleAccountAccessCode, Kind::Text, false, true, true},
        Entry{kNumCoins, Kind::Int, false, false, true},
        Entry{kServer, Kind::Int, false, false, true},
        Entry{kType, Kind::Text, false, false, true},
        Entry{kScoreOutbox, Kind::Text, false, false, false},
        Entry{kSignedInEmail, Kind::Text, false, false, false},
        Entry{kBackendClockOffset, Kind::Int, false, false, false},
        Entry{kScoreHoldUntil, Kind::Text, false, false, false},
        Entry{kLevelPrefix, Kind::Int, true, false, false},
        Entry{kMyControl, Kind::Int, false, false, false},
        Entry{kVehiclePrefix, Kind::Int, true, false, false},
        Entry{kTotalCash, Kind::Int, false, false, false},
        Entry{kSymbol, Kind::Text, false, false, false},
        Entry{kRateForSelectedCurrency, Kind::Text, false, false, false},
        Entry{kDenominatorForSelectedCurrency, Kind::Text, false, false, false},
        Entry{kFcmToken, Kind::Text, false, false, false},
        Entry{kSubjectPrefix, Kind::Text, true, false, false},
        Entry{kMessagePrefix, Kind::Text, true, false, false},
        Entry{kCreatedAtPrefix, Kind::Text, true, false, false},
        Entry{kUid, std::nullopt, false, false, true},
        Entry{kGoogle, std::nullopt, false, false, true},
        Entry{kScoresFromServer, std::nullopt, false, false, true},
        Entry{kLeaderboardBtn, std::nullopt, false, false, true},
    };

    // The keys that hold secrets, kept encrypted by ProtectedValues.
    static constexpr std::array kProtected = {kIdToken, kPlayerPwd, kUserGoogleAccountAccessCode};

    // What logout deletes, in this order; then it writes
    // kWrittenAtLogoutValue under kWrittenAtLogout.
    static constexpr std::array kDeletedAtLogout = {
        kRegisterWithUs,
        kIdToken,
        kUid,
        kSignIn,
        kPlayerEmail,
        kPlayerPwd,
        kNumCoins,
        kServer,
        kType,
        kScoresFromServer,
        kLeaderboardBtn,
        kLoggedIn,
        kGuest,
        kGoogle,
        kUserSelectedGoogleSignIn,
        kUserGoogleAccountEmail,
        kUserGoogleAccountAccessCode,
    };
    static constexpr std::string_view kWrittenAtLogout = kPrivacyPanel;
    static constexpr std::int32_t kWrittenAtLogoutValue = 1;

    // "level" + 3 is "level3": the number in decimal, no padding or separator.
    static std::string Numbered(std::string_view prefix, long long number) {
        return std::string(prefix) + std::to_string(number);
    }
    static std::string Level(int index) { return Numbered(kLevelPrefix, index); }
    static std::string Vehicle(int index) { return Numbered(kVehiclePrefix, index); }
    static std::string Subject(long long id) { return Numbered(kSubjectPrefix, id); }
    static std::string Message(long long id) { return Numbered(kMessagePrefix, id); }
    static std::string CreatedAt(long long id) { return Numbered(kCreatedAtPrefix, id); }

    // The entry a stored key belongs to ("level3" to the "level" entry), or
    // nullptr for a key the game does not use.
    static constexpr const Entry* Find(std::string_view key) {
        const std::size_t index = IndexOf(key);
        return index < kAll.size() ? &kAll[index] : nullptr;
    }

    // The position of Find's entry in kAll, or kAll.size() for none.
    static constexpr std::size_t IndexOf(std::string_view key) {
        for (std::size_t i = 0; i < kAll.size(); ++i) {
            if (!kAll[i].isPrefix && kAll[i].name == key) {
                return i;
            }
        }
        for (std::size_t i = 0; i < kAll.size(); ++i) {
            const std::string_view prefix = kAll[i].name;
            if (kAll[i].isPrefix && key.size() > prefix.size() && key.starts_with(prefix) &&
                IsDecimal(key.substr(prefix.size()))) {
                return i;
            }
        }
        return kAll.size();
    }

  private:
    static constexpr bool IsDecimal(std::string_view digits) {
        if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) {
            return false;
        }
        return std::all_of(digits.begin(), digits.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    }
};

namespace preference_keys_detail {

// Whether `keys` names exactly the table's entries that `marked` picks.
template <typename Keys, typename Marked>
constexpr bool ListMatchesTable(const Keys& keys, Marked marked) {
    std::size_t count = 0;
    for (const PreferenceKeys::Entry& entry : PreferenceKeys::kAll) {
        count += marked(entry) ? 1 : 0;
    }
    return count == keys.size() && std::all_of(keys.begin(), keys.end(), [&](auto key) {
               // By index: the sanitizers make pointer tests non-constant.
               const std::size_t index = PreferenceKeys::IndexOf(key);
               return index < PreferenceKeys::kAll.size() && marked(PreferenceKeys::kAll[index]);
           });
}

}  // namespace preference_keys_detail

static_assert(preference_keys_detail::ListMatchesTable(PreferenceKeys::kDeletedAtLogout,
                                                       [](const PreferenceKeys::Entry& entry) {
                                                           return entry.deletedAtLogout;
                                                       }),
              "the logout list and the key table disagree on what logout deletes");
static_assert(preference_keys_detail::ListMatchesTable(PreferenceKeys::kProtected,
                                                       [](const PreferenceKeys::Entry& entry) {
                                                           return entry.isProtected;
                                                       }),
              "the protected list and the key table disagree on which keys are protected");

}  // namespace citydrive
