/*
 * Turns signed request bodies into ledger rows and reads balances and histories back. PostScore
 * and Withdraw take the same path: parse the fields, rebuild the signed text from them, let
 * CheckSigned refuse what does not hold, then open one write transaction that begins by recording
 * the signature. A signature already on record ends the request with AlreadyRecorded before
 * anything is booked. Balance and daily limits are checked after that and before the ledger
 * insert. Total, Transactions and ReferralHistory only read.
 */
#include "Ledger.h"

#include <optional>

#include "AccountRules.h"
#include "ApiError.h"
#include "Inbox.h"
#include "Payout.h"
#include "QueryNumber.h"
#include "RequestFields.h"
#include "ScoreMove.h"
#include "TimeText.h"
#include "platform/base/Log.h"

namespace citydrive::server {

namespace {

constexpr std::size_t kMaxLabelLength = 200;

// Answers 200 so that a game resending after a lost reply takes its body as accepted. It carries
// no _id, which is how Withdraw tells it from a new withdrawal.
nlohmann::ordered_json AlreadyRecorded() {
    return {{"code", 200}, {"message", "Already recorded"}};
}

// Records a player's signed body; false when that player sent it before.
// Another player's identical body (same level, points and millisecond) is
// theirs to be credited for. Signatures older than the replay window go, as
// bodies that old are refused before they get here.
bool FirstTimeSigned(SqliteConnection& db, std::int64_t userId, const std::string& signature,
                     std::int64_t signedAtMs, std::int64_t oldestMs) {
    // The sweep covers the rows of all players, so new posts keep the table trimmed without a
    // separate job.
    db.Prepare("DELETE FROM signed_bodies WHERE signed_at < ?").Bind(1, oldestMs).Run();
    db.Prepare(
          "INSERT INTO signed_bodies (user_id, signature, signed_at) VALUES (?, ?, ?) "
          "ON CONFLICT(user_id, signature) DO NOTHING")
        .Bind(1, userId)
        .Bind(2, signature)
        .Bind(3, signedAtMs)
        .Run();
    // The conflict clause makes a repeat insert no row instead of raising an error, so the count
    // is 1 for a new signature and 0 for a known one. Read it straight after the INSERT, as
    // another statement would replace it.
    return db.Changes() == 1;
}

// Rounds down to midnight UTC. Adding kDayMs and taking the remainder again keeps the rounding
// downward before the epoch: for -5 the first remainder is -5, the second kDayMs - 5, and the
// result -kDayMs, where a single remainder would give 0.
std::int64_t StartOfDay(std::int64_t nowMs) {
    return nowMs -
           ((nowMs % ServerContext::kDayMs) + ServerContext::kDayMs) % ServerContext::kDayMs;
}

// Negative rows of the same kind, such as purchases, are left out, so spending points does not
// make room under the daily limit.
std::int64_t LevelPointsSince(SqliteConnection& db, std::int64_t userId, std::int64_t sinceMs) {
    auto row = db.Prepare(
        "SELECT COALESCE(SUM(amount), 0) FROM ledger "
        "WHERE user_id = ? AND created_at >= ? AND kind = 'score' AND amount > 0");
    row.Bind(1, userId).Bind(2, sinceMs);
    // A sum without GROUP BY yields one row even when nothing matches, and COALESCE makes its NULL
    // a 0, so the result of Step needs no check.
    row.Step();
    return row.Int(0);
}

// A missing setting means a reward of 0. The value is stored as text, and std::stoll throws if it
// does not start with a number.
std::int64_t ReferralReward(SqliteConnection& db) {
    auto row = db.Prepare("SELECT value FROM settings WHERE name = 'referral_reward'");
    return row.Step() ? std::stoll(row.Text(0)) : 0;
}

// An invitation pays its referrer once the invited player has earned points
// in play, so made-up registrations pay nothing; a referrer past the day's
// cap is paid on a later day, at the invited player's next level.
void PayReferralOnPlay(SqliteConnection& db, std::int64_t userId, std::int64_t nowMs,
                       int rewardsPerDay) {
    // Finds a row only while the invitation is unpaid. This check and the update of
    // referral_paid_at share the caller's transaction, so a later level does not pay the same
    // invitation twice.
    auto invited = db.Prepare(
        "SELECT u.referred_by, u.email FROM users AS u "
        "WHERE u.id = ? AND u.referred_by IS NOT NULL AND u.referral_paid_at IS NULL");
    invited.Bind(1, userId);
    if (!invited.Step()) {
        return;
    }
    const std::int64_t referrerId = invited.Int(0);
    const std::string email = invited.Text(1);
    // The cap counts the referrer's rewards since midnight UTC. With rewardsPerDay at 3, counts of
    // 0 to 2 go on to pay; 3 returns with referral_paid_at still NULL, which leaves the invitation
    // open.
    auto paidToday = db.Prepare(
        "SELECT COUNT(*) FROM ledger WHERE kind = 'referral' AND user_id = ? AND created_at >= ?");
    paidToday.Bind(1, referrerId).Bind(2, StartOfDay(nowMs));
    paidToday.Step();
    if (paidToday.Int(0) >= rewardsPerDay) {
        return;
    }
    const std::int64_t reward = ReferralReward(db);
    db.Prepare(
          "INSERT INTO ledger (user_id, amount, kind, label, game_id, related_user_id, "
          "created_at) VALUES (?, ?, 'referral', ?, ?, ?, ?)")
        .Bind(1, referrerId)
        .Bind(2, reward)
        .Bind(3, "Referral reward for inviting " + email)
        .Bind(4, static_cast<std::int64_t>(ServerContext::kGameId))
        .Bind(5, userId)
        .Bind(6, nowMs)
        .Run();
    db.Prepare("UPDATE users SET referral_paid_at = ? WHERE id = ?")
        .Bind(1, nowMs)
        .Bind(2, userId)
        .Run();
    Inbox::Add(db, referrerId, "Referral reward",
               email + " accepted your referral: " + std::to_string(reward) + " ORB", nowMs);
}

}  // namespace

// A user id without a row reads as 0, which the callers' checks treat as having no points.
std::int64_t Ledger::Balance(SqliteConnection& db, std::int64_t userId) {
    // Kept by the ledger's trigger in the transaction of every ledger row.
    auto row = db.Prepare("SELECT balance FROM users WHERE id = ?");
    row.Bind(1, userId);
    return row.Step() ? row.Int(0) : 0;
}

void Ledger::CheckSigned(const std::string& rebuilt, const std::string& message,
                         const std::string& signature, std::int64_t timestamp,
                         std::int32_t gameId) const {
    // The signature covers the message, while the code acts on the parsed fields; only this
    // comparison ties the two together. Without it a correctly signed message could stand beside a
    // different score. Numbers are rebuilt in plain decimal, so a message that writes 7 as 07 is
    // refused.
    if (rebuilt != message) {
        throw ApiError::Of(400, "The message does not match the body");
    }
    // A body that does not verify is the body's fault, not the login's: a
    // 401 would tell the game to try the same body again later.
    if (!context_.signer.Verify(message, signature)) {
        throw ApiError::Of(400, "Invalid signature");
    }
    if (gameId != ServerContext::kGameId) {
        throw ApiError::Of(400, "Unknown gameId");
    }
    // Both limits are inclusive: a time exactly kFutureToleranceMs ahead passes, and so does one
    // equal to OldestSignedMs.
    if (timestamp > context_.NowMs() + ServerContext::kFutureToleranceMs) {
        throw ApiError::Of(400, "The timestamp lies in the future");
    }
    if (timestamp < OldestSignedMs()) {
        throw ApiError::Of(400, "The timestamp is older than the replay window");
    }
}

std::int64_t Ledger::OldestSignedMs() const {
    return context_.NowMs() - context_.limits.replayWindowDays * ServerContext::kDayMs;
}

nlohmann::ordered_json Ledger::PostScore(std::int64_t userId, const std::string& body) const {
    const RequestFields fields(body);
    const std::int32_t score = fields.Int32("score");
    const std::string type = fields.Text("type");
    const std::string signature = fields.Text("signature");
    const std::int64_t timestamp = fields.Int64("timestamp");
    const std::int32_t gameId = fields.Int32("gameId");
    const std::string message = fields.Text("message");
    // Names, order and the closing & must equal the signed text character for character, so a
    // change here must be matched by the game.
    const std::string rebuilt = "score=" + std::to_string(score) + "&type=" + type +
                                "&timestamp=" + std::to_string(timestamp) +
                                "&gameId=" + std::to_string(gameId) + "&";
    CheckSigned(rebuilt, message, signature, timestamp, gameId);
    if (type.size() > kMaxLabelLength) {
        throw ApiError::Of(400, "type is too long");
    }
    const ScoreMove move = ScoreMove::Of(score, type);
    return context_.database->Write([&](SqliteConnection& db) {
        // One clock reading serves the daily limit, the ledger row and the referral, so they agree
        // on the day even around midnight.
        const std::int64_t now = context_.NowMs();
        // Comes before the limits, so a resent body still gets its 200 when the day's points are
        // used up or the balance has dropped since.
        if (!FirstTimeSigned(db, userId, signature, timestamp, OldestSignedMs())) {
            return AlreadyRecorded();
        }
        // The new score counts towards the limit. With dailyPoints at 1000 and 900 earned today,
        // 100 more passes and 101 is refused whole, not credited in part.
        if (move.kind == ScoreMove::Kind::Level &&
            LevelPointsSince(db, userId, StartOfDay(now)) + score > context_.limits.dailyPoints) {
            throw ApiError::Of(429, "Daily points limit reached");
        }
        // The check and the debit share this write transaction.
        if (move.kind == ScoreMove::Kind::Purchase && Balance(db, userId) + score < 0) {
            // Spending the whole balance is allowed: with 50 points, a score of -50 leaves 0 and
            // passes, while -51 would leave -1 and ends here.
            throw ApiError::Of(400, "Insufficient balance");
        }
        // This kind books no row, as Withdraw writes its own debit; the signature is still
        // recorded and the answer is the same.
        if (move.kind != ScoreMove::Kind::AfterWithdrawal) {
            db.Prepare(
                  "INSERT INTO ledger (user_id, amount, kind, label, game_id, created_at) "
                  "VALUES (?, ?, 'score', ?, ?, ?)")
                .Bind(1, userId)
                .Bind(2, static_cast<std::int64_t>(score))
                .Bind(3, type)
                .Bind(4, static_cast<std::int64_t>(gameId))
                .Bind(5, now)
                .Run();
        }
        if (move.kind == ScoreMove::Kind::Level) {
            PayReferralOnPlay(db, userId, now, context_.limits.referralRewardsPerDay);
        }
        return nlohmann::ordered_json{{"code", 200}, {"message", "Score recorded"}};
    });
}

nlohmann::ordered_json Ledger::Total(std::int64_t userId, const std::string& gameId) const {
    // The id is only checked, not used in the lookup: Balance reads one total per player.
    if (QueryNumber(gameId, "gameId", 0, INT32_MAX) != ServerContext::kGameId) {
        throw ApiError::Of(400, "Unknown gameId");
    }
    const std::int64_t total =
        context_.database->Read([&](SqliteConnection& db) { return Balance(db, userId); });
    return {{"code", 200}, {"message", "Total score"}, {"score", total}};
}

nlohmann::ordered_json Ledger::Withdraw(std::int64_t userId, const std::string& body) const {
    const RequestFields fields(body);
    const std::string address = fields.Text("address");
    const std::int32_t amount = fields.Int32("amountInORB");
    const std::string symbol = fields.Text("symbol");
    const std::string market = fields.Text("market");
    const std::string signature = fields.Text("signature");
    const std::int64_t timestamp = fields.Int64("timestamp");
    const std::int32_t gameId = fields.Int32("gameId");
    const std::string message = fields.Text("message");
    const std::string rebuilt = "address=" + address + "&amountInORB=" + std::to_string(amount) +
                                "&symbol=" + symbol + "&market=" + market +
                                "&timestamp=" + std::to_string(timestamp) +
                                "&gameId=" + std::to_string(gameId) + "&";
    CheckSigned(rebuilt, message, signature, timestamp, gameId);
    // The payout account is an e-mail address; anything else (a tab or a
    // line break above all) could forge rows of the operator's listings.
    if (!AccountRules::IsEmail(address)) {
        throw ApiError::Of(400, "The payout address must be an e-mail address");
    }
    if (market.empty() || market.size() > kMaxLabelLength) {
        throw ApiError::Of(400, "A market is required");
    }
    // The debit below negates the amount, so this bound also keeps a negative amount from becoming
    // a credit.
    if (amount < ServerContext::kMinimumWithdrawal) {
        throw ApiError::Of(400, "Minimum 50000 points required to withdraw");
    }
    auto answer = context_.database->Write([&](SqliteConnection& db) {
        if (!FirstTimeSigned(db, userId, signature, timestamp, OldestSignedMs())) {
            return AlreadyRecorded();
        }
        // Read inside the transaction, so the payout follows the currency as it stands at the
        // debit. An inactive currency gets the same refusal as an unknown one.
        auto currency =
            db.Prepare("SELECT rate, decimals FROM currencies WHERE symbol = ? AND is_active = 1");
        currency.Bind(1, symbol);
        if (!currency.Step()) {
            throw ApiError::Of(400, "Unknown currency");
        }
        // The decimals are stored with the payout units below, because Transactions needs both to
        // show the amount; a later change to the currency's row then leaves old withdrawals
        // readable.
        const auto decimals = static_cast<std::int32_t>(currency.Int(1));
        const std::optional<std::int64_t> payout =
            Payout::Units(amount, currency.Real(0), decimals);
        // Points are never taken for nothing.
        if (!payout || *payout == 0) {
            throw ApiError::Of(400, "This amount cannot be paid out in " + symbol);
        }
        // The balance check and the debit share this write transaction, so a
        // second withdrawal waits and then sees the debited balance.
        if (Balance(db, userId) < amount) {
            throw ApiError::Of(400, "Insufficient balance");
        }
        const std::int64_t now = context_.NowMs();
        // The debit goes first because the withdrawals row refers to its id. The points leave the
        // balance now, while the payout itself is still pending.
        db.Prepare(
              "INSERT INTO ledger (user_id, amount, kind, label, game_id, created_at) "
              "VALUES (?, ?, 'withdrawal', ?, ?, ?)")
            .Bind(1, userId)
            .Bind(2, -static_cast<std::int64_t>(amount))
            .Bind(3, "withdraw " + symbol)
            .Bind(4, static_cast<std::int64_t>(gameId))
            .Bind(5, now)
            .Run();
        // Must be read before the next INSERT, which sets a new last id.
        const std::int64_t ledgerId = db.LastInsertId();
        db.Prepare(
              "INSERT INTO withdrawals (user_id, ledger_id, amount_orb, payout_units, "
              "payout_decimals, address, symbol, market, status, game_id, created_at, updated_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'pending', ?, ?, ?)")
            .Bind(1, userId)
            .Bind(2, ledgerId)
            .Bind(3, static_cast<std::int64_t>(amount))
            .Bind(4, *payout)
            .Bind(5, static_cast<std::int64_t>(decimals))
            .Bind(6, address)
            .Bind(7, symbol)
            .Bind(8, market)
            .Bind(9, static_cast<std::int64_t>(gameId))
            .Bind(10, now)
            .Bind(11, now)
            .Run();
        const std::int64_t withdrawalId = db.LastInsertId();
        Inbox::Add(
            db, userId, "Withdrawal recorded",
            std::to_string(amount) + " ORB to " + symbol + " on " + market + " is being processed.",
            now);
        return nlohmann::ordered_json{{"code", 200},
                                      {"message", "Withdrawal recorded"},
                                      {"_id", std::to_string(withdrawalId)},
                                      {"status", "pending"}};
    });
    // Runs after Write has returned, so a withdrawal refused by an exception leaves no log line. A
    // resent body has no _id and is not logged again.
    if (answer.contains("_id")) {
        Log().info("withdrawal {} recorded for user {}", answer["_id"].get<std::string>(), userId);
    }
    return answer;
}

nlohmann::ordered_json Ledger::Transactions(std::int64_t userId) const {
    return context_.database->Read([&](SqliteConnection& db) {
        // The reads below go by column position, so a column put in the middle shifts them;
        // payout_decimals sits at 11, apart from its payout_units at 1.
        auto rows = db.Prepare(
            "SELECT id, payout_units, address, symbol, status, market, created_at, updated_at, "
            "game_id, version, tx_hash, payout_decimals FROM withdrawals WHERE user_id = ? "
            "ORDER BY id DESC");
        rows.Bind(1, userId);
        auto list = nlohmann::ordered_json::array();
        while (rows.Step()) {
            list.push_back(
                {{"_id", std::to_string(rows.Int(0))},
                 {"userId", std::to_string(userId)},
                 {"amount", Payout::Amount(rows.Int(1), static_cast<std::int32_t>(rows.Int(11)))},
                 {"to", rows.Text(2)},
                 {"symbol", rows.Text(3)},
                 {"status", rows.Text(4)},
                 {"type", "withdraw"},
                 {"market", rows.Text(5)},
                 {"createdAt", TimeText::Iso(rows.Int(6))},
                 {"updatedAt", TimeText::Iso(rows.Int(7))},
                 {"gameId", rows.Int(8)},
                 {"__v", rows.Int(9)},
                 {"tx_hash", rows.Text(10)}});
        }
        return nlohmann::ordered_json{
            {"code", 200}, {"message", "Transactions"}, {"transactions", std::move(list)}};
    });
}

nlohmann::ordered_json Ledger::ReferralHistory(std::int64_t userId, const std::string& pageNumber,
                                               const std::string& pageSize) const {
    // Pages count from 0: page 2 of size 20 skips 40 rows. The upper bounds keep page * size
    // within 100,000,000.
    const std::int64_t page = QueryNumber(pageNumber, "pageNumber", 0, 1000000);
    const std::int64_t size = QueryNumber(pageSize, "pageSize", 1, 100);
    return context_.database->Read([&](SqliteConnection& db) {
        // The LEFT JOIN keeps a reward whose invited player has no users row; its email is then
        // empty.
        auto rows = db.Prepare(
            "SELECT l.amount, l.label, COALESCE(u.email, '') FROM ledger AS l "
            "LEFT JOIN users AS u ON u.id = l.related_user_id "
            "WHERE l.user_id = ? AND l.kind = 'referral' ORDER BY l.id DESC LIMIT ? OFFSET ?");
        rows.Bind(1, userId).Bind(2, size).Bind(3, page * size);
        auto data = nlohmann::ordered_json::array();
        while (rows.Step()) {
            data.push_back({{"amount", rows.Int(0)},
                            {"type", "referral"},
                            {"description", rows.Text(1)},
                            {"email", rows.Text(2)}});
        }
        // Counts the player's rewards over all pages, so a caller can work out how many pages
        // there are.
        auto count =
            db.Prepare("SELECT COUNT(*) FROM ledger WHERE user_id = ? AND kind = 'referral'");
        count.Bind(1, userId);
        count.Step();
        return nlohmann::ordered_json{{"code", 200},
                                      {"message", "Referral rewards"},
                                      {"data", std::move(data)},
                                      {"count", count.Int(0)}};
    });
}

}  // namespace citydrive::server
