#include "storage/SqliteQueries.h"

#include <sqlite3.h>

#include <string>

#include "storage/LedgerKindText.h"
#include "storage/SqliteError.h"

namespace citydrive::server {

namespace {

// Expired signatures are swept when the window has moved on this far.
constexpr std::int64_t kSignatureSweepStepMs = 60LL * 1000;

std::optional<std::int64_t> FirstId(SqliteStatement& row) {
    if (!row.Step()) {
        return std::nullopt;
    }
    return row.Int(0);
}

}  // namespace

// --- players

std::optional<StoredUser> SqliteQueries::FindUserByEmail(const std::string& email) {
    auto row = db_.Prepare(
        "SELECT id, email, COALESCE(password_hash, ''), COALESCE(google_sub, ''), referral_code, "
        "login_version FROM users WHERE email = ?");
    row.Bind(1, email);
    if (!row.Step()) {
        return std::nullopt;
    }
    return StoredUser{row.Int(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4), row.Int(5)};
}

std::optional<std::int64_t> SqliteQueries::FindUserIdByEmail(const std::string& email) {
    auto row = db_.Prepare("SELECT id FROM users WHERE email = ?");
    row.Bind(1, email);
    return FirstId(row);
}

std::optional<std::int64_t> SqliteQueries::FindUserIdByReferralCode(const std::string& code) {
    auto row = db_.Prepare("SELECT id FROM users WHERE referral_code = ?");
    row.Bind(1, code);
    return FirstId(row);
}

bool SqliteQueries::LoginIsCurrent(std::int64_t userId, std::int64_t loginVersion) {
    auto row = db_.Prepare("SELECT 1 FROM users WHERE id = ? AND login_version = ?");
    row.Bind(1, userId).Bind(2, loginVersion);
    return row.Step();
}

std::optional<std::int64_t> SqliteQueries::FindResetUser(const std::string& tokenHash,
                                                         std::int64_t nowMs) {
    auto row =
        db_.Prepare("SELECT user_id FROM password_resets WHERE token_hash = ? AND expires_at > ?");
    row.Bind(1, tokenHash).Bind(2, nowMs);
    return FirstId(row);
}

std::vector<Invite> SqliteQueries::InvitesOf(std::int64_t referrerId) {
    auto rows = db_.Prepare(
        "SELECT invited.id, invited.email, referrer.referral_code FROM users AS invited "
        "JOIN users AS referrer ON referrer.id = invited.referred_by "
        "WHERE invited.referred_by = ? ORDER BY invited.id");
    rows.Bind(1, referrerId);
    std::vector<Invite> invites;
    while (rows.Step()) {
        invites.push_back({rows.Int(0), rows.Text(1), rows.Text(2)});
    }
    return invites;
}

std::vector<std::int64_t> SqliteQueries::UserIds() {
    std::vector<std::int64_t> ids;
    auto rows = db_.Prepare("SELECT id FROM users ORDER BY id");
    while (rows.Step()) {
        ids.push_back(rows.Int(0));
    }
    return ids;
}

std::int64_t SqliteQueries::CountUsers() {
    auto row = db_.Prepare("SELECT COUNT(*) FROM users");
    row.Step();
    return row.Int(0);
}

// --- points

std::int64_t SqliteQueries::Balance(std::int64_t userId) {
    // Kept by the ledger's trigger in the transaction of every ledger row.
    auto row = db_.Prepare("SELECT balance FROM users WHERE id = ?");
    row.Bind(1, userId);
    return row.Step() ? row.Int(0) : 0;
}

std::int64_t SqliteQueries::BalanceForUpdate(std::int64_t userId) {
    // The one writer connection already keeps every other writer out until
    // the transaction ends.
    return Balance(userId);
}

std::int64_t SqliteQueries::LevelPointsSince(std::int64_t userId, std::int64_t sinceMs) {
    auto row = db_.Prepare(
        "SELECT COALESCE(SUM(amount), 0) FROM ledger "
        "WHERE user_id = ? AND created_at >= ? AND kind = 'score' AND amount > 0");
    row.Bind(1, userId).Bind(2, sinceMs);
    row.Step();
    return row.Int(0);
}

std::optional<UnpaidReferral> SqliteQueries::FindUnpaidReferral(std::int64_t invitedId) {
    auto invited = db_.Prepare(
        "SELECT u.referred_by, u.email FROM users AS u "
        "WHERE u.id = ? AND u.referred_by IS NOT NULL AND u.referral_paid_at IS NULL");
    invited.Bind(1, invitedId);
    if (!invited.Step()) {
        return std::nullopt;
    }
    return UnpaidReferral{invited.Int(0), invited.Text(1)};
}

// The referral queries name their index: left to itself the planner takes
// the index by time, which holds every row of the player, scores included.
std::int64_t SqliteQueries::ReferralRewardsSince(std::int64_t referrerId, std::int64_t sinceMs) {
    auto paid = db_.Prepare(
        "SELECT COUNT(*) FROM ledger INDEXED BY ledger_referrals_by_time "
        "WHERE kind = 'referral' AND user_id = ? AND created_at >= ?");
    paid.Bind(1, referrerId).Bind(2, sinceMs);
    paid.Step();
    return paid.Int(0);
}

std::int64_t SqliteQueries::ReferralRewardPoints() {
    auto row = db_.Prepare("SELECT value FROM settings WHERE name = 'referral_reward'");
    return row.Step() ? std::stoll(row.Text(0)) : 0;
}

std::vector<ReferralReward> SqliteQueries::ReferralRewardsOf(std::int64_t userId,
                                                             std::int64_t limit,
                                                             std::int64_t offset) {
    auto rows = db_.Prepare(
        "SELECT l.amount, l.label, COALESCE(u.email, '') "
        "FROM ledger AS l INDEXED BY ledger_referrals_by_time "
        "LEFT JOIN users AS u ON u.id = l.related_user_id "
        "WHERE l.user_id = ? AND l.kind = 'referral' ORDER BY l.id DESC LIMIT ? OFFSET ?");
    rows.Bind(1, userId).Bind(2, limit).Bind(3, offset);
    std::vector<ReferralReward> rewards;
    while (rows.Step()) {
        rewards.push_back({rows.Int(0), rows.Text(1), rows.Text(2)});
    }
    return rewards;
}

std::int64_t SqliteQueries::CountReferralRewards(std::int64_t userId) {
    auto count = db_.Prepare(
        "SELECT COUNT(*) FROM ledger INDEXED BY ledger_referrals_by_time "
        "WHERE user_id = ? AND kind = 'referral'");
    count.Bind(1, userId);
    count.Step();
    return count.Int(0);
}

std::vector<LeaderRow> SqliteQueries::TopEarners(std::int64_t limit) {
    // Read in the order of the index that holds the e-mails beside the totals.
    auto rows = db_.Prepare(
        "SELECT id, email, earned FROM users WHERE earned > 0 "
        "ORDER BY earned DESC, id ASC LIMIT ?");
    rows.Bind(1, limit);
    std::vector<LeaderRow> leaders;
    while (rows.Step()) {
        leaders.push_back({rows.Int(0), rows.Text(1), rows.Int(2)});
    }
    return leaders;
}

// --- currencies and withdrawals

std::optional<CurrencyRate> SqliteQueries::FindActiveCurrency(const std::string& symbol) {
    auto currency =
        db_.Prepare("SELECT rate, decimals FROM currencies WHERE symbol = ? AND is_active = 1");
    currency.Bind(1, symbol);
    if (!currency.Step()) {
        return std::nullopt;
    }
    return CurrencyRate{currency.Real(0), static_cast<std::int32_t>(currency.Int(1))};
}

std::vector<StoredCurrency> SqliteQueries::ActiveCurrencies() {
    auto rows = db_.Prepare(
        "SELECT id, name, symbol, decimals, denominator, image_url, version, rate "
        "FROM currencies WHERE is_active = 1 ORDER BY id");
    std::vector<StoredCurrency> list;
    while (rows.Step()) {
        StoredCurrency currency;
        currency.id = rows.Int(0);
        currency.name = rows.Text(1);
        currency.symbol = rows.Text(2);
        currency.decimals = static_cast<std::int32_t>(rows.Int(3));
        currency.denominator = rows.Real(4);
        currency.imageUrl = rows.Text(5);
        currency.version = rows.Int(6);
        currency.rate = rows.Real(7);
        currency.active = true;
        list.push_back(std::move(currency));
    }
    return list;
}

std::vector<StoredWithdrawal> SqliteQueries::WithdrawalsOf(std::int64_t userId) {
    auto rows = db_.Prepare(
        "SELECT id, payout_units, address, symbol, status, market, created_at, updated_at, "
        "game_id, version, tx_hash, payout_decimals FROM withdrawals WHERE user_id = ? "
        "ORDER BY id DESC");
    rows.Bind(1, userId);
    std::vector<StoredWithdrawal> list;
    while (rows.Step()) {
        StoredWithdrawal withdrawal;
        withdrawal.id = rows.Int(0);
        withdrawal.payoutUnits = rows.Int(1);
        withdrawal.address = rows.Text(2);
        withdrawal.symbol = rows.Text(3);
        withdrawal.status = rows.Text(4);
        withdrawal.market = rows.Text(5);
        withdrawal.createdAtMs = rows.Int(6);
        withdrawal.updatedAtMs = rows.Int(7);
        withdrawal.gameId = static_cast<std::int32_t>(rows.Int(8));
        withdrawal.version = rows.Int(9);
        withdrawal.txHash = rows.Text(10);
        withdrawal.payoutDecimals = static_cast<std::int32_t>(rows.Int(11));
        list.push_back(std::move(withdrawal));
    }
    return list;
}

// --- events

std::optional<StoredEvent> SqliteQueries::FindLiveEvent(std::int64_t nowMs) {
    auto event = db_.Prepare(
        "SELECT id, name FROM events WHERE is_active = 1 AND start_at <= ? AND end_at > ? "
        "ORDER BY start_at DESC, id DESC LIMIT 1");
    event.Bind(1, nowMs).Bind(2, nowMs);
    if (!event.Step()) {
        return std::nullopt;
    }
    StoredEvent live;
    live.id = event.Int(0);
    live.name = event.Text(1);
    return live;
}

bool SqliteQueries::EventExists(std::int64_t eventId) {
    auto event = db_.Prepare("SELECT 1 FROM events WHERE id = ?");
    event.Bind(1, eventId);
    return event.Step();
}

std::vector<EventWinner> SqliteQueries::WinnersOf(std::int64_t eventId) {
    auto rows = db_.Prepare(
        "SELECT u.id, u.email, w.score, w.usd_amount FROM winners AS w "
        "JOIN users AS u ON u.id = w.user_id WHERE w.event_id = ? "
        "ORDER BY w.score DESC, w.id ASC");
    rows.Bind(1, eventId);
    std::vector<EventWinner> winners;
    while (rows.Step()) {
        winners.push_back({rows.Int(0), rows.Text(1), rows.Int(2), rows.Real(3)});
    }
    return winners;
}

std::vector<StoredEvent> SqliteQueries::Events(std::int64_t limit, std::int64_t offset) {
    auto rows = db_.Prepare(
        "SELECT id, name, description, start_at, end_at, is_active, total_winners, "
        "created_at, updated_at FROM events ORDER BY start_at DESC, id DESC LIMIT ? OFFSET ?");
    rows.Bind(1, limit).Bind(2, offset);
    std::vector<StoredEvent> list;
    while (rows.Step()) {
        list.push_back({rows.Int(0), rows.Text(1), rows.Text(2), rows.Int(3), rows.Int(4),
                        rows.Int(5) != 0, static_cast<std::int32_t>(rows.Int(6)), rows.Int(7),
                        rows.Int(8)});
    }
    return list;
}

// --- notifications

std::vector<StoredNotification> SqliteQueries::NotificationsOf(std::int64_t userId) {
    auto rows = db_.Prepare(
        "SELECT id, subject, message, is_read, created_at, updated_at FROM notifications "
        "WHERE user_id = ? ORDER BY id DESC");
    rows.Bind(1, userId);
    std::vector<StoredNotification> list;
    while (rows.Step()) {
        list.push_back(
            {rows.Int(0), rows.Text(1), rows.Text(2), rows.Int(3) != 0, rows.Int(4), rows.Int(5)});
    }
    return list;
}

std::optional<PushTarget> SqliteQueries::FindPushTarget(std::int64_t notificationId) {
    auto row = db_.Prepare(
        "SELECT p.fcm_token, n.subject, n.message FROM notifications AS n "
        "JOIN push_tokens AS p ON p.user_id = n.user_id "
        "WHERE n.id = ? AND p.enabled = 1 AND p.fcm_token <> ''");
    row.Bind(1, notificationId);
    if (!row.Step()) {
        return std::nullopt;
    }
    return PushTarget{row.Text(0), row.Text(1), row.Text(2)};
}

// --- the operator's listings

std::vector<UserListing> SqliteQueries::ListUsers() {
    std::vector<UserListing> users;
    auto rows = db_.Prepare("SELECT id, email, balance, referral_code FROM users ORDER BY id");
    while (rows.Step()) {
        users.push_back({rows.Int(0), rows.Text(1), rows.Int(2), rows.Text(3)});
    }
    return users;
}

std::vector<WithdrawalListing> SqliteQueries::ListWithdrawals() {
    std::vector<WithdrawalListing> list;
    auto rows = db_.Prepare(
        "SELECT w.id, u.email, w.amount_orb, w.payout_units, w.symbol, w.payout_decimals, "
        "w.address, w.status FROM withdrawals AS w JOIN users AS u ON u.id = w.user_id "
        "ORDER BY w.id");
    while (rows.Step()) {
        list.push_back({rows.Int(0), rows.Text(1), rows.Int(2), rows.Int(3), rows.Text(4),
                        static_cast<std::int32_t>(rows.Int(5)), rows.Text(6), rows.Text(7)});
    }
    return list;
}

std::vector<EventListing> SqliteQueries::ListEvents() {
    std::vector<EventListing> list;
    auto rows = db_.Prepare(
        "SELECT e.id, e.name, e.start_at, e.end_at, e.is_active, e.total_winners, "
        "(SELECT COUNT(*) FROM winners AS w WHERE w.event_id = e.id) FROM events AS e "
        "ORDER BY e.start_at DESC, e.id DESC");
    while (rows.Step()) {
        list.push_back({rows.Int(0), rows.Text(1), rows.Int(2), rows.Int(3), rows.Int(4) != 0,
                        static_cast<std::int32_t>(rows.Int(5)), static_cast<int>(rows.Int(6))});
    }
    return list;
}

std::vector<CurrencyListing> SqliteQueries::ListCurrencies() {
    std::vector<CurrencyListing> list;
    auto rows = db_.Prepare(
        "SELECT symbol, name, rate, decimals, denominator, is_active FROM currencies ORDER BY "
        "id");
    while (rows.Step()) {
        list.push_back({rows.Text(0), rows.Text(1), rows.Real(2), static_cast<int>(rows.Int(3)),
                        rows.Real(4), rows.Int(5) != 0});
    }
    return list;
}

std::vector<TotalDifference> SqliteQueries::VerifyTotals() {
    std::vector<TotalDifference> differences;
    // One statement, so one snapshot: the sums and the kept totals are of
    // the same moment even while the server writes.
    auto rows = db_.Prepare(
        "SELECT u.id, u.email, u.balance, COALESCE(l.balance, 0), u.earned, COALESCE(l.earned, "
        "0) "
        "FROM users AS u LEFT JOIN (SELECT user_id, SUM(amount) AS balance, "
        "SUM(CASE WHEN kind = 'score' AND amount > 0 THEN amount ELSE 0 END) AS earned "
        "FROM ledger GROUP BY user_id) AS l ON l.user_id = u.id "
        "WHERE u.balance <> COALESCE(l.balance, 0) OR u.earned <> COALESCE(l.earned, 0) "
        "ORDER BY u.id");
    while (rows.Step()) {
        if (rows.Int(2) != rows.Int(3)) {
            differences.push_back({rows.Int(0), rows.Text(1), "balance", rows.Int(2), rows.Int(3)});
        }
        if (rows.Int(4) != rows.Int(5)) {
            differences.push_back({rows.Int(0), rows.Text(1), "earned", rows.Int(4), rows.Int(5)});
        }
    }
    return differences;
}

// --- writes: players

AddedUser SqliteQueries::AddUser(const NewUser& user) {
    auto insert = db_.Prepare(
        "INSERT INTO users (email, password_hash, google_sub, referral_code, referred_by, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(referral_code) DO NOTHING");
    insert.Bind(1, user.email);
    if (user.passwordHash) {
        insert.Bind(2, *user.passwordHash);
    } else {
        insert.BindNull(2);
    }
    if (user.googleSub.empty()) {
        insert.BindNull(3);
    } else {
        insert.Bind(3, user.googleSub);
    }
    insert.Bind(4, user.referralCode);
    if (user.referredBy) {
        insert.Bind(5, *user.referredBy);
    } else {
        insert.BindNull(5);
    }
    insert.Bind(6, user.createdAtMs);
    try {
        insert.Run();
    } catch (const SqliteError& error) {
        // The one other UNIQUE column: the e-mail, without case. A failed
        // statement leaves nothing of itself behind.
        if (error.code() == SQLITE_CONSTRAINT_UNIQUE) {
            return {0, UserClash::Email};
        }
        throw;
    }
    if (db_.Changes() != 1) {
        return {0, UserClash::ReferralCode};
    }
    return {db_.LastInsertId(), UserClash::None};
}

void SqliteQueries::SetGoogleSub(std::int64_t userId, const std::string& sub) {
    db_.Prepare("UPDATE users SET google_sub = ? WHERE id = ?").Bind(1, sub).Bind(2, userId).Run();
}

void SqliteQueries::SetPasswordHash(std::int64_t userId, const std::string& hash) {
    db_.Prepare(
           "UPDATE users SET password_hash = ?, login_version = login_version + 1 WHERE id = ?")
        .Bind(1, hash)
        .Bind(2, userId)
        .Run();
}

void SqliteQueries::RevokeLogins(std::int64_t userId) {
    db_.Prepare("UPDATE users SET login_version = login_version + 1 WHERE id = ?")
        .Bind(1, userId)
        .Run();
}

void SqliteQueries::ReplacePasswordReset(std::int64_t userId, const std::string& tokenHash,
                                         std::int64_t expiresAtMs) {
    EndPasswordResets(userId);
    db_.Prepare("INSERT INTO password_resets (user_id, token_hash, expires_at) VALUES (?, ?, ?)")
        .Bind(1, userId)
        .Bind(2, tokenHash)
        .Bind(3, expiresAtMs)
        .Run();
}

void SqliteQueries::EndPasswordResets(std::int64_t userId) {
    db_.Prepare("DELETE FROM password_resets WHERE user_id = ?").Bind(1, userId).Run();
}

// --- writes: points

bool SqliteQueries::RememberSignature(std::int64_t userId, const std::string& signature,
                                      std::int64_t signedAtMs, std::int64_t forgetBeforeMs) {
    // Sweeping is housekeeping, so it need not run with every post: bodies
    // that old are refused before they get here.
    if (sweptBefore_ != nullptr &&
        (!sweptBefore_->has_value() || forgetBeforeMs - **sweptBefore_ >= kSignatureSweepStepMs)) {
        db_.Prepare("DELETE FROM signed_bodies WHERE signed_at < ?").Bind(1, forgetBeforeMs).Run();
        *sweptBefore_ = forgetBeforeMs;
    }
    db_.Prepare(
           "INSERT INTO signed_bodies (user_id, signature, signed_at) VALUES (?, ?, ?) "
           "ON CONFLICT(user_id, signature) DO NOTHING")
        .Bind(1, userId)
        .Bind(2, signature)
        .Bind(3, signedAtMs)
        .Run();
    return db_.Changes() == 1;
}

bool SqliteQueries::CountWithdrawalFollowUp(std::int64_t userId, std::int64_t free,
                                            std::int64_t perWithdrawal) {
    db_.Prepare(
           "UPDATE users SET withdrawal_follow_ups = withdrawal_follow_ups + 1 WHERE id = ? AND "
           "withdrawal_follow_ups < ? + ? * (SELECT COUNT(*) FROM withdrawals WHERE user_id = ?)")
        .Bind(1, userId)
        .Bind(2, free)
        .Bind(3, perWithdrawal)
        .Bind(4, userId)
        .Run();
    return db_.Changes() == 1;
}

std::int64_t SqliteQueries::AddLedgerRow(const LedgerRow& row) {
    auto insert = db_.Prepare(
        "INSERT INTO ledger (user_id, amount, kind, label, game_id, related_user_id, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(1, row.userId)
        .Bind(2, row.amount)
        .Bind(3, std::string_view(LedgerKindText(row.kind)))
        .Bind(4, row.label)
        .Bind(5, static_cast<std::int64_t>(row.gameId));
    if (row.relatedUserId) {
        insert.Bind(6, *row.relatedUserId);
    } else {
        insert.BindNull(6);
    }
    insert.Bind(7, row.createdAtMs).Run();
    return db_.LastInsertId();
}

void SqliteQueries::MarkReferralPaid(std::int64_t invitedId, std::int64_t paidAtMs) {
    db_.Prepare("UPDATE users SET referral_paid_at = ? WHERE id = ?")
        .Bind(1, paidAtMs)
        .Bind(2, invitedId)
        .Run();
}

// --- writes: withdrawals and currencies

std::int64_t SqliteQueries::AddWithdrawal(const NewWithdrawal& withdrawal) {
    db_.Prepare(
           "INSERT INTO withdrawals (user_id, ledger_id, amount_orb, payout_units, "
           "payout_decimals, address, symbol, market, status, game_id, created_at, updated_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'pending', ?, ?, ?)")
        .Bind(1, withdrawal.userId)
        .Bind(2, withdrawal.ledgerId)
        .Bind(3, withdrawal.amountOrb)
        .Bind(4, withdrawal.payoutUnits)
        .Bind(5, static_cast<std::int64_t>(withdrawal.payoutDecimals))
        .Bind(6, withdrawal.address)
        .Bind(7, withdrawal.symbol)
        .Bind(8, withdrawal.market)
        .Bind(9, static_cast<std::int64_t>(withdrawal.gameId))
        .Bind(10, withdrawal.createdAtMs)
        .Bind(11, withdrawal.createdAtMs)
        .Run();
    return db_.LastInsertId();
}

std::optional<SettledWithdrawal> SqliteQueries::SettledRow(std::int64_t withdrawalId) {
    if (db_.Changes() == 0) {
        return std::nullopt;
    }
    auto row = db_.Prepare("SELECT user_id, amount_orb, symbol FROM withdrawals WHERE id = ?");
    row.Bind(1, withdrawalId);
    row.Step();
    return SettledWithdrawal{row.Int(0), row.Int(1), row.Text(2)};
}

std::optional<SettledWithdrawal> SqliteQueries::CompleteWithdrawal(std::int64_t withdrawalId,
                                                                   const std::string& txHash,
                                                                   std::int64_t nowMs) {
    db_.Prepare(
           "UPDATE withdrawals SET status = 'completed', tx_hash = ?, updated_at = ?, "
           "version = version + 1 WHERE id = ? AND status = 'pending'")
        .Bind(1, txHash)
        .Bind(2, nowMs)
        .Bind(3, withdrawalId)
        .Run();
    return SettledRow(withdrawalId);
}

std::optional<SettledWithdrawal> SqliteQueries::CancelWithdrawal(std::int64_t withdrawalId,
                                                                 std::int64_t nowMs) {
    db_.Prepare(
           "UPDATE withdrawals SET status = 'cancelled', updated_at = ?, version = version + 1 "
           "WHERE id = ? AND status = 'pending'")
        .Bind(1, nowMs)
        .Bind(2, withdrawalId)
        .Run();
    return SettledRow(withdrawalId);
}

bool SqliteQueries::SetCurrencyRate(const std::string& symbol, double rate) {
    db_.Prepare("UPDATE currencies SET rate = ?, version = version + 1 WHERE symbol = ?")
        .Bind(1, rate)
        .Bind(2, symbol)
        .Run();
    return db_.Changes() != 0;
}

bool SqliteQueries::SetCurrencyActive(const std::string& symbol, bool active) {
    db_.Prepare("UPDATE currencies SET is_active = ?, version = version + 1 WHERE symbol = ?")
        .Bind(1, static_cast<std::int64_t>(active ? 1 : 0))
        .Bind(2, symbol)
        .Run();
    return db_.Changes() != 0;
}

bool SqliteQueries::AddCurrency(const NewCurrency& currency) {
    db_.Prepare(
           "INSERT INTO currencies (symbol, name, decimals, denominator, image_url, rate, "
           "is_active) VALUES (?, ?, ?, ?, ?, ?, 1) ON CONFLICT(symbol) DO NOTHING")
        .Bind(1, currency.symbol)
        .Bind(2, currency.name)
        .Bind(3, static_cast<std::int64_t>(currency.decimals))
        .Bind(4, currency.denominator)
        .Bind(5, currency.imageUrl)
        .Bind(6, currency.rate)
        .Run();
    return db_.Changes() != 0;
}

void SqliteQueries::SetReferralRewardPoints(std::int64_t points) {
    db_.Prepare(
           "INSERT INTO settings (name, value) VALUES ('referral_reward', ?) "
           "ON CONFLICT(name) DO UPDATE SET value = excluded.value")
        .Bind(1, std::to_string(points))
        .Run();
}

// --- writes: notifications and events

std::int64_t SqliteQueries::AddNotification(std::int64_t userId, const std::string& subject,
                                            const std::string& message, std::int64_t nowMs) {
    db_.Prepare(
           "INSERT INTO notifications (user_id, subject, message, is_read, created_at, "
           "updated_at) VALUES (?, ?, ?, 0, ?, ?)")
        .Bind(1, userId)
        .Bind(2, subject)
        .Bind(3, message)
        .Bind(4, nowMs)
        .Bind(5, nowMs)
        .Run();
    return db_.LastInsertId();
}

bool SqliteQueries::MarkNotificationRead(std::int64_t userId, std::int64_t notificationId,
                                         std::int64_t nowMs) {
    // The owner is part of the match: another player's id reads as unknown.
    db_.Prepare("UPDATE notifications SET is_read = 1, updated_at = ? WHERE id = ? AND user_id = ?")
        .Bind(1, nowMs)
        .Bind(2, notificationId)
        .Bind(3, userId)
        .Run();
    return db_.Changes() == 1;
}

void SqliteQueries::SavePushToken(const PushToken& token) {
    db_.Prepare(
           "INSERT INTO push_tokens (user_id, fcm_token, game_id, enabled, updated_at) "
           "VALUES (?, ?, ?, ?, ?) ON CONFLICT(user_id) DO UPDATE SET "
           "fcm_token = excluded.fcm_token, game_id = excluded.game_id, "
           "enabled = excluded.enabled, updated_at = excluded.updated_at")
        .Bind(1, token.userId)
        .Bind(2, token.token)
        .Bind(3, static_cast<std::int64_t>(token.gameId))
        .Bind(4, static_cast<std::int64_t>(token.enabled ? 1 : 0))
        .Bind(5, token.updatedAtMs)
        .Run();
}

std::int64_t SqliteQueries::AddEvent(const NewEvent& event, std::int64_t nowMs) {
    db_.Prepare(
           "INSERT INTO events (name, description, start_at, end_at, is_active, total_winners, "
           "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .Bind(1, event.name)
        .Bind(2, event.description)
        .Bind(3, event.startMs)
        .Bind(4, event.endMs)
        .Bind(5, static_cast<std::int64_t>(event.active ? 1 : 0))
        .Bind(6, static_cast<std::int64_t>(event.totalWinners))
        .Bind(7, nowMs)
        .Bind(8, nowMs)
        .Run();
    return db_.LastInsertId();
}

void SqliteQueries::AddWinner(std::int64_t eventId, std::int64_t userId, std::int64_t score,
                              double usdAmount) {
    db_.Prepare("INSERT INTO winners (event_id, user_id, score, usd_amount) VALUES (?, ?, ?, ?)")
        .Bind(1, eventId)
        .Bind(2, userId)
        .Bind(3, score)
        .Bind(4, usdAmount)
        .Run();
}

}  // namespace citydrive::server
