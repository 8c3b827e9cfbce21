#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The rows the backend's rules read from and hand to the store: plain values,
// nothing of any database engine in them. Times are milliseconds since the
// epoch, money in points (ORB) or in a currency's smallest unit.
namespace citydrive::server {

struct StoredUser {
    std::int64_t id = 0;
    std::string email;
    std::string passwordHash;  // empty: the account signs in with Google only
    std::string googleSub;
    std::string referralCode;
    std::int64_t loginVersion = 0;
};

struct NewUser {
    std::string email;
    std::optional<std::string> passwordHash;  // none: a Google account
    std::string googleSub;                    // empty: none
    std::string referralCode;
    std::optional<std::int64_t> referredBy;
    std::int64_t createdAtMs = 0;
};

// What adding a user ran into. The e-mail compares without case.
enum class UserClash { None, Email, ReferralCode };

struct AddedUser {
    std::int64_t id = 0;  // 0 unless clash is None
    UserClash clash = UserClash::None;
};

// A player invited by another.
struct Invite {
    std::int64_t invitedId = 0;
    std::string invitedEmail;
    std::string referralCode;  // the referrer's
};

// An invitation whose referrer has not been paid yet.
struct UnpaidReferral {
    std::int64_t referrerId = 0;
    std::string invitedEmail;
};

enum class LedgerKind { Score, Referral, Withdrawal, Grant, Refund };

// The ledger is append-only; each row moves the player's kept balance (and
// earned points for a positive score row) in the same unit of work.
struct LedgerRow {
    std::int64_t userId = 0;
    std::int64_t amount = 0;
    LedgerKind kind = LedgerKind::Score;
    std::string label;
    std::int32_t gameId = 0;
    std::optional<std::int64_t> relatedUserId;
    std::int64_t createdAtMs = 0;
};

// A paid referral reward, as the referrer's history shows it.
struct ReferralReward {
    std::int64_t amount = 0;
    std::string label;
    std::string invitedEmail;  // empty when the invited player is gone
};

struct CurrencyRate {
    double rate = 0;
    std::int32_t decimals = 0;
};

struct StoredCurrency {
    std::int64_t id = 0;
    std::string symbol;
    std::string name;
    std::int32_t decimals = 0;
    double denominator = 0;
    std::string imageUrl;
    double rate = 0;
    bool active = false;
    std::int64_t version = 0;
};

struct NewCurrency {
    std::string symbol;
    std::string name;
    std::int32_t decimals = 0;
    double denominator = 0;
    std::string imageUrl;
    double rate = 0;
};

struct NewWithdrawal {
    std::int64_t userId = 0;
    std::int64_t ledgerId = 0;
    std::int64_t amountOrb = 0;
    std::int64_t payoutUnits = 0;
    std::int32_t payoutDecimals = 0;
    std::string address;
    std::string symbol;
    std::string market;
    std::int32_t gameId = 0;
    std::int64_t createdAtMs = 0;  // also its first update
};

// A player's own withdrawal, for their history; status "pending",
// "completed" or "cancelled".
struct StoredWithdrawal {
    std::int64_t id = 0;
    std::int64_t payoutUnits = 0;
    std::int32_t payoutDecimals = 0;
    std::string address;
    std::string symbol;
    std::string status;
    std::string market;
    std::int64_t createdAtMs = 0;
    std::int64_t updatedAtMs = 0;
    std::int32_t gameId = 0;
    std::int64_t version = 0;
    std::string txHash;
};

// A withdrawal that just left "pending".
struct SettledWithdrawal {
    std::int64_t userId = 0;
    std::int64_t amountOrb = 0;
    std::string symbol;
};

struct StoredNotification {
    std::int64_t id = 0;
    std::string subject;
    std::string message;
    bool read = false;
    std::int64_t createdAtMs = 0;
    std::int64_t updatedAtMs = 0;
};

struct PushToken {
    std::int64_t userId = 0;
    std::string token;
    std::int32_t gameId = 0;
    bool enabled = false;
    std::int64_t updatedAtMs = 0;
};

// A notification with the push token of a player who wants pushes.
struct PushTarget {
    std::string token;
    std::string subject;
    std::string message;
};

struct LeaderRow {
    std::int64_t userId = 0;
    std::string email;
    std::int64_t earned = 0;
};

struct StoredEvent {
    std::int64_t id = 0;
    std::string name;
    std::string description;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    bool active = false;
    std::int32_t totalWinners = 0;
    std::int64_t createdAtMs = 0;
    std::int64_t updatedAtMs = 0;
};

struct NewEvent {
    std::string name;
    std::string description;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    std::int32_t totalWinners = 0;
    bool active = true;
};

struct EventWinner {
    std::int64_t userId = 0;
    std::string email;
    std::int64_t score = 0;
    double usdAmount = 0;
};

// The operator's listings.
struct UserListing {
    std::int64_t id = 0;
    std::string email;
    std::int64_t balance = 0;
    std::string referralCode;
};

struct WithdrawalListing {
    std::int64_t id = 0;
    std::string email;
    std::int64_t amountOrb = 0;
    std::int64_t payoutUnits = 0;
    std::string symbol;
    std::int32_t payoutDecimals = 0;
    std::string address;
    std::string status;
};

struct EventListing {
    std::int64_t id = 0;
    std::string name;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    bool active = false;
    std::int32_t totalWinners = 0;
    int winnersAdded = 0;
};

struct CurrencyListing {
    std::string symbol;
    std::string name;
    double rate = 0;
    int decimals = 0;
    double denominator = 0;
    bool active = false;
};

// A player whose kept total differs from the sum of their ledger rows.
struct TotalDifference {
    std::int64_t userId = 0;
    std::string email;
    std::string total;  // "balance" or "earned"
    std::int64_t kept = 0;
    std::int64_t fromLedger = 0;
};

// The operator console's own rows: operators are not players, and the audit
// trail is append-only.
struct StoredOperator {
    std::int64_t id = 0;
    std::string email;
    std::string passwordHash;
    bool revoked = false;
};

struct OperatorSession {
    std::string tokenHash;  // the cookie's value is never stored
    std::int64_t operatorId = 0;
    std::string csrfToken;
    std::int64_t createdAtMs = 0;
    std::int64_t lastSeenAtMs = 0;
};

// A live session with its operator's e-mail.
struct FoundOperatorSession {
    OperatorSession session;
    std::string operatorEmail;
};

struct AuditRow {
    std::int64_t id = 0;  // set by the store
    std::string operatorEmail;
    std::string action;
    std::string detail;
    std::string clientAddress;
    std::int64_t createdAtMs = 0;
};

// One player as the console shows them.
struct PlayerRecord {
    std::int64_t id = 0;
    std::string email;
    std::string referralCode;
    std::int64_t balance = 0;
    std::int64_t earned = 0;
    std::int64_t loginVersion = 0;  // above 0: the player's logins were ended that often
    std::int64_t createdAtMs = 0;
    std::string referredByEmail;  // empty: nobody invited them
};

struct LedgerEntry {
    std::int64_t id = 0;
    std::int64_t amount = 0;
    std::string kind;
    std::string label;
    std::int64_t createdAtMs = 0;
};

struct ConsoleFigures {
    std::int64_t players = 0;
    std::int64_t pointsInCirculation = 0;  // the sum of every kept balance
    std::int64_t pointsEarnedSince = 0;    // positive score rows since the asked moment
};

}  // namespace citydrive::server
