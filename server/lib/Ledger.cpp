#include "Ledger.h"

#include <optional>

#include "ApiError.h"
#include "Inbox.h"
#include "Payout.h"
#include "QueryNumber.h"
#include "RequestFields.h"
#include "TimeText.h"
#include "platform/engine/Log.h"

namespace citydrive::server {

namespace {

constexpr std::size_t kMaxLabelLength = 200;
constexpr std::size_t kMaxAddressLength = 254;

nlohmann::ordered_json AlreadyRecorded() {
    return {{"code", 200}, {"message", "Already recorded"}};
}

bool SignatureSeen(SqliteConnection& db, const std::string& signature) {
    auto row = db.Prepare("SELECT 1 FROM ledger WHERE signature = ?");
    row.Bind(1, signature);
    return row.Step();
}

}  // namespace

std::int64_t Ledger::Balance(SqliteConnection& db, std::int64_t userId) {
    auto row = db.Prepare("SELECT COALESCE(SUM(amount), 0) FROM ledger WHERE user_id = ?");
    row.Bind(1, userId);
    row.Step();
    return row.Int(0);
}

void Ledger::CheckSigned(const std::string& rebuilt, const std::string& message,
                         const std::string& signature, std::int64_t timestamp,
                         std::int32_t gameId) const {
    if (rebuilt != message) {
        throw ApiError::Of(400, "The message does not match the body");
    }
    if (!context_.signer.Verify(message, signature)) {
        throw ApiError::Of(401, "Invalid signature");
    }
    if (gameId != ServerContext::kGameId) {
        throw ApiError::Of(400, "Unknown gameId");
    }
    if (timestamp > context_.NowMs() + ServerContext::kFutureToleranceMs) {
        throw ApiError::Of(400, "The timestamp lies in the future");
    }
}

nlohmann::ordered_json Ledger::PostScore(std::int64_t userId, const std::string& body) const {
    const RequestFields fields(body);
    const std::int32_t score = fields.Int32("score");
    const std::string type = fields.Text("type");
    const std::string signature = fields.Text("signature");
    const std::int64_t timestamp = fields.Int64("timestamp");
    const std::int32_t gameId = fields.Int32("gameId");
    const std::string message = fields.Text("message");
    const std::string rebuilt = "score=" + std::to_string(score) + "&type=" + type +
                                "&timestamp=" + std::to_string(timestamp) +
                                "&gameId=" + std::to_string(gameId) + "&";
    CheckSigned(rebuilt, message, signature, timestamp, gameId);
    if (type.size() > kMaxLabelLength) {
        throw ApiError::Of(400, "type is too long");
    }
    return context_.database->Write([&](SqliteConnection& db) {
        if (SignatureSeen(db, signature)) {
            return AlreadyRecorded();
        }
        db.Prepare(
              "INSERT INTO ledger (user_id, amount, kind, label, game_id, signature, created_at) "
              "VALUES (?, ?, 'score', ?, ?, ?, ?)")
            .Bind(1, userId)
            .Bind(2, static_cast<std::int64_t>(score))
            .Bind(3, type)
            .Bind(4, static_cast<std::int64_t>(gameId))
            .Bind(5, signature)
            .Bind(6, context_.NowMs())
            .Run();
        return nlohmann::ordered_json{{"code", 200}, {"message", "Score recorded"}};
    });
}

nlohmann::ordered_json Ledger::Total(std::int64_t userId, const std::string& gameId) const {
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
    if (address.empty() || address.size() > kMaxAddressLength) {
        throw ApiError::Of(400, "A payout address is required");
    }
    if (market.empty() || market.size() > kMaxLabelLength) {
        throw ApiError::Of(400, "A market is required");
    }
    if (amount < ServerContext::kMinimumWithdrawal) {
        throw ApiError::Of(400, "Minimum 50000 points required to withdraw");
    }
    const auto answer = context_.database->Write([&](SqliteConnection& db) {
        if (SignatureSeen(db, signature)) {
            return AlreadyRecorded();
        }
        auto currency =
            db.Prepare("SELECT rate, decimals FROM currencies WHERE symbol = ? AND is_active = 1");
        currency.Bind(1, symbol);
        if (!currency.Step()) {
            throw ApiError::Of(400, "Unknown currency");
        }
        const auto decimals = static_cast<std::int32_t>(currency.Int(1));
        const std::optional<std::int64_t> payout = Payout::Units(amount, currency.Real(0), decimals);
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
        db.Prepare(
              "INSERT INTO ledger (user_id, amount, kind, label, game_id, signature, created_at) "
              "VALUES (?, ?, 'withdrawal', ?, ?, ?, ?)")
            .Bind(1, userId)
            .Bind(2, -static_cast<std::int64_t>(amount))
            .Bind(3, "withdraw " + symbol)
            .Bind(4, static_cast<std::int64_t>(gameId))
            .Bind(5, signature)
            .Bind(6, now)
            .Run();
        const std::int64_t ledgerId = db.LastInsertId();
        db.Prepare(
              "INSERT INTO withdrawals (user_id, ledger_id, amount_orb, payout_units, payout_decimals, "
              "address, symbol, market, status, game_id, created_at, updated_at) "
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
        Inbox::Add(db, userId, "Withdrawal recorded",
                   std::to_string(amount) + " ORB to " + symbol + " on " + market +
                       " is being processed.",
                   now);
        return nlohmann::ordered_json{{"code", 200},
                                      {"message", "Withdrawal recorded"},
                                      {"_id", std::to_string(withdrawalId)},
                                      {"status", "pending"}};
    });
    if (answer.contains("_id")) {
        Log().info("withdrawal {} recorded for user {}", answer["_id"].get<std::string>(), userId);
    }
    return answer;
}

nlohmann::ordered_json Ledger::Transactions(std::int64_t userId) const {
    return context_.database->Read([&](SqliteConnection& db) {
        auto rows = db.Prepare(
            "SELECT id, payout_units, address, symbol, status, market, created_at, updated_at, "
            "game_id, version, tx_hash, payout_decimals FROM withdrawals WHERE user_id = ? "
            "ORDER BY id DESC");
        rows.Bind(1, userId);
        auto list = nlohmann::ordered_json::array();
        while (rows.Step()) {
            list.push_back({{"_id", std::to_string(rows.Int(0))},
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
    const std::int64_t page = QueryNumber(pageNumber, "pageNumber", 0, 1000000);
    const std::int64_t size = QueryNumber(pageSize, "pageSize", 1, 100);
    return context_.database->Read([&](SqliteConnection& db) {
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
        auto count = db.Prepare("SELECT COUNT(*) FROM ledger WHERE user_id = ? AND kind = 'referral'");
        count.Bind(1, userId);
        count.Step();
        return nlohmann::ordered_json{{"code", 200},
                                      {"message", "Referral rewards"},
                                      {"data", std::move(data)},
                                      {"count", count.Int(0)}};
    });
}

}  // namespace citydrive::server
