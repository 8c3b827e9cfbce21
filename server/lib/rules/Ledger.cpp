#include "rules/Ledger.h"

#include <optional>
#include <utility>

#include "platform/base/Log.h"
#include "rules/AccountRules.h"
#include "rules/ApiError.h"
#include "rules/Payout.h"
#include "rules/QueryNumber.h"
#include "rules/RequestFields.h"
#include "rules/ScoreMove.h"
#include "rules/TimeText.h"

namespace citydrive::server {

namespace {

constexpr std::size_t kMaxLabelLength = 200;

nlohmann::ordered_json AlreadyRecorded() {
    return {{"code", 200}, {"message", "Already recorded"}};
}

std::int64_t StartOfDay(std::int64_t nowMs) {
    return nowMs -
           ((nowMs % ServerContext::kDayMs) + ServerContext::kDayMs) % ServerContext::kDayMs;
}

// An invitation pays its referrer once the invited player has earned points
// in play, so made-up registrations pay nothing; a referrer past the day's
// cap is paid on a later day, at the invited player's next level.
// A referrer past the total cap is paid no more: a backlog of invitations
// would otherwise pay forever, ten a day.
void PayReferralOnPlay(StoreWrites& store, std::int64_t userId, std::int64_t nowMs,
                       const ServerLimits& limits) {
    const auto invited = store.FindUnpaidReferral(userId);
    if (!invited) {
        return;
    }
    if (store.ReferralRewardsSince(invited->referrerId, StartOfDay(nowMs)) >=
            limits.referralRewardsPerDay ||
        store.CountReferralRewards(invited->referrerId) >= limits.referralRewardsPerReferrer) {
        return;
    }
    const std::int64_t reward = store.ReferralRewardPoints();
    store.AddLedgerRow({invited->referrerId, reward, LedgerKind::Referral,
                        "Referral reward for inviting " + invited->invitedEmail,
                        ServerContext::kGameId, userId, nowMs});
    store.MarkReferralPaid(userId, nowMs);
    store.AddNotification(
        invited->referrerId, "Referral reward",
        invited->invitedEmail + " accepted your referral: " + std::to_string(reward) + " ORB",
        nowMs);
}

ScorePost::Move PostedMove(ScoreMove::Kind kind) {
    switch (kind) {
        case ScoreMove::Kind::Purchase:
            return ScorePost::Move::Purchase;
        case ScoreMove::Kind::AfterWithdrawal:
            return ScorePost::Move::AfterWithdrawal;
        case ScoreMove::Kind::Level:
            break;
    }
    return ScorePost::Move::Level;
}

// A refused post; inside a unit of work the throw undoes the unit.
[[noreturn]] void Refuse(ScorePostOutcome outcome) {
    if (outcome == ScorePostOutcome::OverDailyPoints) {
        throw ApiError::Of(429, "Daily points limit reached");
    }
    throw ApiError::Of(400, "Insufficient balance");
}

nlohmann::ordered_json ScoreAnswer(ScorePostOutcome outcome) {
    if (outcome == ScorePostOutcome::AlreadyRecorded) {
        return AlreadyRecorded();
    }
    if (outcome != ScorePostOutcome::Recorded) {
        Refuse(outcome);
    }
    return {{"code", 200}, {"message", "Score recorded"}};
}

}  // namespace

void Ledger::CheckSigned(const std::string& rebuilt, const std::string& message,
                         const std::string& signature, std::int64_t timestamp, std::int32_t gameId,
                         std::int64_t nowMs) const {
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
    if (timestamp > nowMs + ServerContext::kFutureToleranceMs) {
        throw ApiError::Of(400, "The timestamp lies in the future");
    }
    if (timestamp < nowMs - context_.limits.replayWindowDays * ServerContext::kDayMs) {
        throw ApiError::Of(400, "The timestamp is older than the replay window");
    }
}

std::int64_t Ledger::ForgetSignaturesBefore(std::int64_t nowMs) const {
    return nowMs - context_.limits.replayWindowDays * ServerContext::kDayMs -
           ServerContext::kSignatureMarginMs;
}

ScorePost Ledger::CheckedScorePost(const LoginTokens::Claims& login,
                                   const std::string& body) const {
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
    // careful: one reading of the clock judges the body and the unit of work
    // alike; a second reading, later in a queue, could find the body too old
    // to be kept after it was judged young enough to be credited.
    const std::int64_t now = context_.NowMs();
    CheckSigned(rebuilt, message, signature, timestamp, gameId, now);
    if (type.size() > kMaxLabelLength) {
        throw ApiError::Of(400, "type is too long");
    }
    const ScoreMove move = ScoreMove::Of(score, type);
    return {login.userId, login.loginVersion, signature, timestamp, ForgetSignaturesBefore(now),
            PostedMove(move.kind), score, type, gameId, now,
            // The last 24 hours: a cap per calendar day would pay twice
            // across midnight. A post exactly a day old has left them.
            now - ServerContext::kDayMs + 1, context_.limits.dailyPoints};
}

nlohmann::ordered_json Ledger::PostScore(const LoginTokens::Claims& login, const std::string& body,
                                         const std::function<void()>& requireCurrentLogin) const {
    std::optional<ScorePost> checked;
    try {
        checked = CheckedScorePost(login, body);
    } catch (const ApiError&) {
        requireCurrentLogin();  // a login that has ended is the answer first
        throw;
    }
    const ScorePost& post = *checked;
    if (const auto outcome = context_.store->TryPostScore(post)) {
        return ScoreAnswer(*outcome);
    }
    requireCurrentLogin();
    return ScoreAnswer(context_.store->Write([&](StoreWrites& store) {
        if (!store.RememberSignature(post.userId, post.signature, post.signedAtMs,
                                     post.forgetSignaturesBeforeMs)) {
            return ScorePostOutcome::AlreadyRecorded;
        }
        if (post.move == ScorePost::Move::Level &&
            store.LevelPointsSince(post.userId, post.pointsSinceMs) + post.score >
                context_.limits.dailyPoints) {
            Refuse(ScorePostOutcome::OverDailyPoints);
        }
        // The check and the debit share this unit of work.
        if (post.move == ScorePost::Move::Purchase &&
            store.BalanceForUpdate(post.userId) + post.score < 0) {
            Refuse(ScorePostOutcome::OverBalance);
        }
        // The game sends one after each withdrawal; beyond that each would
        // keep a signature for the window, for nothing.
        if (post.move == ScorePost::Move::AfterWithdrawal &&
            !store.CountWithdrawalFollowUp(post.userId, context_.limits.followUpsPerWithdrawal,
                                           context_.limits.followUpsPerWithdrawal)) {
            throw ApiError::Of(400, "No withdrawal to follow up");
        }
        if (post.move != ScorePost::Move::AfterWithdrawal) {
            store.AddLedgerRow({post.userId, post.score, LedgerKind::Score, post.label, post.gameId,
                                std::nullopt, post.nowMs});
        }
        if (post.move == ScorePost::Move::Level) {
            PayReferralOnPlay(store, post.userId, post.nowMs, context_.limits);
        }
        return ScorePostOutcome::Recorded;
    }));
}

nlohmann::ordered_json Ledger::Total(std::int64_t userId, const std::string& gameId) const {
    if (QueryNumber(gameId, "gameId", 0, INT32_MAX) != ServerContext::kGameId) {
        throw ApiError::Of(400, "Unknown gameId");
    }
    const std::int64_t total =
        context_.store->Read([&](StoreReads& store) { return store.Balance(userId); });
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
    const std::int64_t now = context_.NowMs();
    CheckSigned(rebuilt, message, signature, timestamp, gameId, now);
    // The payout account is an e-mail address; anything else (a tab or a
    // line break above all) could forge rows of the operator's listings.
    if (!AccountRules::IsEmail(address)) {
        throw ApiError::Of(400, "The payout address must be an e-mail address");
    }
    if (market.empty() || market.size() > kMaxLabelLength) {
        throw ApiError::Of(400, "A market is required");
    }
    if (amount < ServerContext::kMinimumWithdrawal) {
        throw ApiError::Of(400, "Minimum 50000 points required to withdraw");
    }
    auto answer = context_.store->Write([&](StoreWrites& store) {
        if (!store.RememberSignature(userId, signature, timestamp, ForgetSignaturesBefore(now))) {
            return AlreadyRecorded();
        }
        const auto currency = store.FindActiveCurrency(symbol);
        if (!currency) {
            throw ApiError::Of(400, "Unknown currency");
        }
        const std::optional<std::int64_t> payout =
            Payout::Units(amount, currency->rate, currency->decimals);
        // Points are never taken for nothing.
        if (!payout || *payout == 0) {
            throw ApiError::Of(400, "This amount cannot be paid out in " + symbol);
        }
        // The balance check and the debit share this unit of work, so a
        // second withdrawal waits and then sees the debited balance.
        if (store.BalanceForUpdate(userId) < amount) {
            throw ApiError::Of(400, "Insufficient balance");
        }
        const std::int64_t ledgerId =
            store.AddLedgerRow({userId, -static_cast<std::int64_t>(amount), LedgerKind::Withdrawal,
                                "withdraw " + symbol, gameId, std::nullopt, now});
        const std::int64_t withdrawalId =
            store.AddWithdrawal({userId, ledgerId, amount, *payout, currency->decimals, address,
                                 symbol, market, gameId, now});
        store.AddNotification(
            userId, "Withdrawal recorded",
            std::to_string(amount) + " ORB to " + symbol + " on " + market + " is being processed.",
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
    const auto withdrawals =
        context_.store->Read([&](StoreReads& store) { return store.WithdrawalsOf(userId); });
    auto list = nlohmann::ordered_json::array();
    for (const StoredWithdrawal& withdrawal : withdrawals) {
        list.push_back(
            {{"_id", std::to_string(withdrawal.id)},
             {"userId", std::to_string(userId)},
             {"amount", Payout::Amount(withdrawal.payoutUnits, withdrawal.payoutDecimals)},
             {"to", withdrawal.address},
             {"symbol", withdrawal.symbol},
             {"status", withdrawal.status},
             {"type", "withdraw"},
             {"market", withdrawal.market},
             {"createdAt", TimeText::Iso(withdrawal.createdAtMs)},
             {"updatedAt", TimeText::Iso(withdrawal.updatedAtMs)},
             {"gameId", static_cast<std::int64_t>(withdrawal.gameId)},
             {"__v", withdrawal.version},
             {"tx_hash", withdrawal.txHash}});
    }
    return {{"code", 200}, {"message", "Transactions"}, {"transactions", std::move(list)}};
}

nlohmann::ordered_json Ledger::ReferralHistory(std::int64_t userId, const std::string& pageNumber,
                                               const std::string& pageSize) const {
    const std::int64_t page = QueryNumber(pageNumber, "pageNumber", 0, 1000000);
    const std::int64_t size = QueryNumber(pageSize, "pageSize", 1, 100);
    const auto [rewards, count] = context_.store->Read([&](StoreReads& store) {
        return std::pair{store.ReferralRewardsOf(userId, size, page * size),
                         store.CountReferralRewards(userId)};
    });
    auto data = nlohmann::ordered_json::array();
    for (const ReferralReward& reward : rewards) {
        data.push_back({{"amount", reward.amount},
                        {"type", "referral"},
                        {"description", reward.label},
                        {"email", reward.invitedEmail}});
    }
    return {{"code", 200},
            {"message", "Referral rewards"},
            {"data", std::move(data)},
            {"count", count}};
}

}  // namespace citydrive::server
