/*
 * Answers the server's questions about players, points, withdrawals, events and notifications by
 * running SQL on one SqliteConnection and copying the rows into plain structs. A method prepares a
 * text through db_, binds values from 1, then steps through rows and reads columns from 0; the
 * connection keeps the prepared statements, so fixed texts are compiled once. Writes learn their
 * outcome from Changes() or LastInsertId(), which belong to the connection and describe its latest
 * write, so they are read before another write runs. Methods that run more than one statement open
 * no transaction themselves; grouping them is left to the caller.
 */
#include "storage/SqliteQueries.h"

#include <sqlite3.h>

#include <string>

#include "storage/LedgerKindText.h"
#include "storage/SharedSql.h"
#include "storage/SqliteError.h"

namespace citydrive::server {

namespace {

// Expired signatures are swept when the window has moved on this far.
constexpr std::int64_t kSignatureSweepStepMs = 60LL * 1000;

// Expects a statement whose values are already bound and takes one step on it. Only the first
// column of the first row is read. No row gives an empty optional rather than 0, so callers need
// no reserved id.
std::optional<std::int64_t> FirstId(SqliteStatement& row) {
    if (!row.Step()) {
        return std::nullopt;
    }
    return row.Int(0);
}

}  // namespace

// --- players

std::optional<StoredUser> SqliteQueries::FindUserByEmail(const std::string& email) {
    // NULL in password_hash or google_sub comes back as an empty string. AddUser stores NULL when
    // there is no password or no Google account, so callers see empty text for a missing
    // credential and must not take it for a real one.
    auto row = db_.Prepare(
        "SELECT id, email, COALESCE(password_hash, ''), COALESCE(google_sub, ''), referral_code, "
        "login_version FROM users WHERE email = ?");
    row.Bind(1, email);
    if (!row.Step()) {
        return std::nullopt;
    }
    // Filled by position: the column order of the SELECT and the field order of StoredUser must
    // change together, since four neighbouring texts would swap without a compile error.
    return StoredUser{row.Int(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4), row.Int(5)};
}

std::optional<std::int64_t> SqliteQueries::FindUserIdByEmail(const std::string& email) {
    auto row = db_.Prepare("SELECT id FROM users WHERE email = ?");
    row.Bind(1, email);
    return FirstId(row);
}

std::optional<std::int64_t> SqliteQueries::FindUserIdByReferralCode(const std::string& code) {
    auto row = db_.Prepare(sql::kFindUserIdByReferralCode.sqlite());
    row.Bind(1, code);
    return FirstId(row);
}

bool SqliteQueries::LoginIsCurrent(std::int64_t userId, std::int64_t loginVersion) {
    auto row = db_.Prepare(sql::kLoginIsCurrent.sqlite());
    row.Bind(1, userId).Bind(2, loginVersion);
    // The existence of a row is the whole answer, so no column is read. An unknown user and an
    // outdated version both give false.
    return row.Step();
}

std::optional<std::int64_t> SqliteQueries::FindResetUser(const std::string& tokenHash,
                                                         std::int64_t nowMs) {
    auto row = db_.Prepare(sql::kFindResetUser.sqlite());
    row.Bind(1, tokenHash).Bind(2, nowMs);
    return FirstId(row);
}

std::vector<Invite> SqliteQueries::InvitesOf(std::int64_t referrerId) {
    auto rows = db_.Prepare(sql::kInvitesOf.sqlite());
    rows.Bind(1, referrerId);
    std::vector<Invite> invites;
    // Without any match the loop never runs and the caller gets an empty list, not an error. The
    // other list methods behave the same way.
    while (rows.Step()) {
        invites.push_back({rows.Int(0), rows.Text(1), rows.Text(2)});
    }
    return invites;
}

std::vector<std::int64_t> SqliteQueries::UserIds() {
    std::vector<std::int64_t> ids;
    auto rows = db_.Prepare(sql::kUserIds.sqlite());
    while (rows.Step()) {
        ids.push_back(rows.Int(0));
    }
    return ids;
}

std::int64_t SqliteQueries::CountUsers() {
    auto row = db_.Prepare(sql::kCountUsers.sqlite());
    // The result of the step is not looked at, so the shared text must yield a row even for an
    // empty table, as a bare COUNT(*) does.
    row.Step();
    return row.Int(0);
}

// --- points

std::int64_t SqliteQueries::Balance(std::int64_t userId) {
    // Kept by the ledger's trigger in the transaction of every ledger row.
    auto row = db_.Prepare(sql::kBalance.sqlite());
    row.Bind(1, userId);
    // A player without a row reads as 0, so the result does not tell an unknown player from one
    // with no points.
    return row.Step() ? row.Int(0) : 0;
}

// Reads exactly what Balance reads; the difference lies in when it may be called. The value stays
// true up to the following write only if the caller already holds the write transaction.
std::int64_t SqliteQueries::BalanceForUpdate(std::int64_t userId) {
    // The one writer connection already keeps every other writer out until
    // the transaction ends.
    return Balance(userId);
}

std::int64_t SqliteQueries::LevelPointsSince(std::int64_t userId, std::int64_t sinceMs) {
    auto row = db_.Prepare(sql::kLevelPointsSince.sqlite());
    row.Bind(1, userId).Bind(2, sinceMs);
    row.Step();
    return row.Int(0);
}

std::optional<UnpaidReferral> SqliteQueries::FindUnpaidReferral(std::int64_t invitedId) {
    // Three cases end in the same empty result: the player does not exist, came without a
    // referrer, or has already had the referral paid. A returned value therefore means that a
    // reward is still due.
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
    // INDEXED BY is an order, not a hint: if ledger_referrals_by_time is dropped, renamed or
    // cannot serve the WHERE clause, preparing the statement fails instead of falling back to
    // another index. The time bound is inclusive: with sinceMs = 1000 a row created at 1000 counts
    // and one at 999 does not.
    auto paid = db_.Prepare(
        "SELECT COUNT(*) FROM ledger INDEXED BY ledger_referrals_by_time "
        "WHERE kind = 'referral' AND user_id = ? AND created_at >= ?");
    paid.Bind(1, referrerId).Bind(2, sinceMs);
    // COUNT(*) without GROUP BY gives one row even when nothing matches, so the step needs no
    // check and the result is then 0.
    paid.Step();
    return paid.Int(0);
}

std::int64_t SqliteQueries::ReferralRewardPoints() {
    auto row = db_.Prepare(sql::kReferralRewardPoints.sqlite());
    // The number arrives as text, the form SetReferralRewardPoints writes it in. A missing setting
    // means a reward of 0, while text that does not start with a number makes std::stoll throw.
    return row.Step() ? std::stoll(row.Text(0)) : 0;
}

std::vector<ReferralReward> SqliteQueries::ReferralRewardsOf(std::int64_t userId,
                                                             std::int64_t limit,
                                                             std::int64_t offset) {
    // The LEFT JOIN keeps a reward whose related user is NULL or no longer found; its e-mail is
    // then empty. Highest ledger id comes first, so limit 20 with offset 20 gives the 21st to 40th
    // newest rewards. A reward added between two page reads shifts the rest down by one, and the
    // last row of one page can show up again on the next.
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
    // Has the same conditions as ReferralRewardsOf, so it is the total that its pages add up to.
    // Change the two together, or the page count no longer fits the list.
    auto count = db_.Prepare(
        "SELECT COUNT(*) FROM ledger INDEXED BY ledger_referrals_by_time "
        "WHERE user_id = ? AND kind = 'referral'");
    count.Bind(1, userId);
    count.Step();
    return count.Int(0);
}

std::vector<LeaderRow> SqliteQueries::TopEarners(std::int64_t limit) {
    // Read in the order of the index that holds the e-mails beside the totals.
    auto rows = db_.Prepare(sql::kTopEarners.sqlite());
    rows.Bind(1, limit);
    std::vector<LeaderRow> leaders;
    while (rows.Step()) {
        leaders.push_back({rows.Int(0), rows.Text(1), rows.Int(2)});
    }
    return leaders;
}

// --- currencies and withdrawals

std::optional<CurrencyRate> SqliteQueries::FindActiveCurrency(const std::string& symbol) {
    auto currency = db_.Prepare(sql::kFindActiveCurrency.sqlite());
    currency.Bind(1, symbol);
    if (!currency.Step()) {
        return std::nullopt;
    }
    // Int yields 64 bits and the field holds 32, hence the cast; the stored number of decimals has
    // to fit.
    return CurrencyRate{currency.Real(0), static_cast<std::int32_t>(currency.Int(1))};
}

std::vector<StoredCurrency> SqliteQueries::ActiveCurrencies() {
    auto rows = db_.Prepare(sql::kActiveCurrencies.sqlite());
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
        // No column carries this flag. It is set for each row, which holds only as long as the
        // shared text returns nothing but active currencies.
        currency.active = true;
        list.push_back(std::move(currency));
    }
    return list;
}

std::vector<StoredWithdrawal> SqliteQueries::WithdrawalsOf(std::int64_t userId) {
    auto rows = db_.Prepare(sql::kWithdrawalsOf.sqlite());
    rows.Bind(1, userId);
    std::vector<StoredWithdrawal> list;
    while (rows.Step()) {
        StoredWithdrawal withdrawal;
        // Columns are read by number, in the order of the shared text. A column added there in the
        // middle shifts all those after it, and most such shifts would still compile, so new
        // columns are easiest to add at the end.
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
    // The start is included and the end is not: an event from 1000 to 2000 is live at 1000 and at
    // 1999, but not at 2000, so two events back to back never overlap. If several are live, the
    // one that started last wins, and the higher id decides between equal starts. Plain ?
    // placeholders are numbered apart, which is why nowMs is bound twice.
    auto event = db_.Prepare(
        "SELECT id, name FROM events WHERE is_active = 1 AND start_at <= ? AND end_at > ? "
        "ORDER BY start_at DESC, id DESC LIMIT 1");
    event.Bind(1, nowMs).Bind(2, nowMs);
    if (!event.Step()) {
        return std::nullopt;
    }
    // Only the id and the name are selected; the other fields of the returned event keep their
    // initial values and must not be read as the event's data.
    StoredEvent live;
    live.id = event.Int(0);
    live.name = event.Text(1);
    return live;
}

bool SqliteQueries::EventExists(std::int64_t eventId) {
    auto event = db_.Prepare(sql::kEventExists.sqlite());
    event.Bind(1, eventId);
    return event.Step();
}

std::vector<EventWinner> SqliteQueries::WinnersOf(std::int64_t eventId) {
    auto rows = db_.Prepare(sql::kWinnersOf.sqlite());
    rows.Bind(1, eventId);
    std::vector<EventWinner> winners;
    while (rows.Step()) {
        winners.push_back({rows.Int(0), rows.Text(1), rows.Int(2), rows.Real(3)});
    }
    return winners;
}

std::vector<StoredEvent> SqliteQueries::Events(std::int64_t limit, std::int64_t offset) {
    auto rows = db_.Prepare(sql::kEvents.sqlite());
    rows.Bind(1, limit).Bind(2, offset);
    std::vector<StoredEvent> list;
    while (rows.Step()) {
        // The braces fill StoredEvent by position, so its field order must match the columns.
        // Flags are stored as integers, and a value other than 0 counts as true.
        list.push_back({rows.Int(0), rows.Text(1), rows.Text(2), rows.Int(3), rows.Int(4),
                        rows.Int(5) != 0, static_cast<std::int32_t>(rows.Int(6)), rows.Int(7),
                        rows.Int(8)});
    }
    return list;
}

// --- notifications

std::vector<StoredNotification> SqliteQueries::NotificationsOf(std::int64_t userId) {
    auto rows = db_.Prepare(sql::kNotificationsOf.sqlite());
    rows.Bind(1, userId);
    std::vector<StoredNotification> list;
    while (rows.Step()) {
        list.push_back(
            {rows.Int(0), rows.Text(1), rows.Text(2), rows.Int(3) != 0, rows.Int(4), rows.Int(5)});
    }
    return list;
}

std::optional<PushTarget> SqliteQueries::FindPushTarget(std::int64_t notificationId) {
    auto row = db_.Prepare(sql::kFindPushTarget.sqlite());
    row.Bind(1, notificationId);
    if (!row.Step()) {
        return std::nullopt;
    }
    return PushTarget{row.Text(0), row.Text(1), row.Text(2)};
}

// --- the operator's listings

std::vector<UserListing> SqliteQueries::ListUsers() {
    std::vector<UserListing> users;
    auto rows = db_.Prepare(sql::kListUsers.sqlite());
    while (rows.Step()) {
        users.push_back({rows.Int(0), rows.Text(1), rows.Int(2), rows.Text(3)});
    }
    return users;
}

std::int64_t SqliteQueries::CountPendingWithdrawals() {
    auto row = db_.Prepare(sql::kCountPendingWithdrawals.sqlite());
    row.Step();
    return row.Int(0);
}

std::vector<WithdrawalListing> SqliteQueries::ListWithdrawals() {
    std::vector<WithdrawalListing> list;
    auto rows = db_.Prepare(sql::kListWithdrawals.sqlite());
    while (rows.Step()) {
        // Built by position like the other listings: reordering the fields of WithdrawalListing
        // means reordering the columns here too.
        list.push_back({rows.Int(0), rows.Text(1), rows.Int(2), rows.Int(3), rows.Text(4),
                        static_cast<std::int32_t>(rows.Int(5)), rows.Text(6), rows.Text(7)});
    }
    return list;
}

std::vector<EventListing> SqliteQueries::ListEvents() {
    std::vector<EventListing> list;
    auto rows = db_.Prepare(sql::kListEvents.sqlite());
    while (rows.Step()) {
        list.push_back({rows.Int(0), rows.Text(1), rows.Int(2), rows.Int(3), rows.Int(4) != 0,
                        static_cast<std::int32_t>(rows.Int(5)), static_cast<int>(rows.Int(6))});
    }
    return list;
}

std::vector<CurrencyListing> SqliteQueries::ListCurrencies() {
    std::vector<CurrencyListing> list;
    auto rows = db_.Prepare(sql::kListCurrencies.sqlite());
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
    auto rows = db_.Prepare(sql::kVerifyTotals.sqlite());
    while (rows.Step()) {
        // Columns 2 and 3 are one pair and 4 and 5 another, each compared on its own, so one
        // player can add two entries. A row with 120, 100, 300, 300 adds a single "balance" entry
        // holding 120 and 100. An empty list means that no returned row differed.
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
    // The conflict clause names referral_code alone. A code already taken makes the insert skip
    // quietly, so the caller can try again with a new code, while a taken e-mail still raises an
    // error and is caught below.
    auto insert = db_.Prepare(
        "INSERT INTO users (email, password_hash, google_sub, referral_code, referred_by, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(referral_code) DO NOTHING");
    insert.Bind(1, user.email);
    // A missing hash is stored as NULL rather than as empty text. An optional that holds an empty
    // string is different: it is stored as that empty string.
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
        // The comparison above uses the full extended code. Other constraint failures, such as NOT
        // NULL or a foreign key, share its low byte of 19 but differ above it, so they are passed
        // on instead of being reported as a taken e-mail.
        throw;
    }
    // An insert skipped by DO NOTHING changes 0 rows. This has to be checked before LastInsertId
    // is read, because a skipped insert leaves the id of some earlier insert there.
    if (db_.Changes() != 1) {
        return {0, UserClash::ReferralCode};
    }
    return {db_.LastInsertId(), UserClash::None};
}

void SqliteQueries::SetGoogleSub(std::int64_t userId, const std::string& sub) {
    // Bind numbers follow the placeholders, so the new value comes first and the user id second,
    // the reverse of the parameter order. Nothing is returned, so an id that matches no player
    // goes unreported.
    db_.Prepare(sql::kSetGoogleSub.sqlite()).Bind(1, sub).Bind(2, userId).Run();
}

void SqliteQueries::SetPasswordHash(std::int64_t userId, const std::string& hash) {
    db_.Prepare(sql::kSetPasswordHash.sqlite()).Bind(1, hash).Bind(2, userId).Run();
}

void SqliteQueries::RevokeLogins(std::int64_t userId) {
    db_.Prepare(sql::kRevokeLogins.sqlite()).Bind(1, userId).Run();
}

void SqliteQueries::ReplacePasswordReset(std::int64_t userId, const std::string& tokenHash,
                                         std::int64_t expiresAtMs) {
    // Must come before the insert: it goes by user id alone, so run afterwards it would also end
    // the token just stored. These are two separate statements; without a transaction around them,
    // a failure of the second would leave the player with neither the old token nor the new one.
    EndPasswordResets(userId);
    db_.Prepare(sql::kReplacePasswordReset.sqlite())
        .Bind(1, userId)
        .Bind(2, tokenHash)
        .Bind(3, expiresAtMs)
        .Run();
}

void SqliteQueries::EndPasswordResets(std::int64_t userId) {
    db_.Prepare(sql::kEndPasswordResets.sqlite()).Bind(1, userId).Run();
}

// --- writes: points

bool SqliteQueries::RememberSignature(std::int64_t userId, const std::string& signature,
                                      std::int64_t signedAtMs, std::int64_t forgetBeforeMs) {
    // Sweeping is housekeeping, so it need not run with every post: bodies
    // that old are refused before they get here.
    if (sweptBefore_ != nullptr &&
        (!sweptBefore_->has_value() || forgetBeforeMs - **sweptBefore_ >= kSignatureSweepStepMs)) {
        // A null sweptBefore_ turns sweeping off, and one without a value makes the first call
        // sweep. After a sweep at 1,000,000 a bound of 1,059,999 is skipped and 1,060,000 sweeps
        // again. The mark moves only once the DELETE has succeeded. Each sweep removes everything
        // older than its bound, so rows left by one that was rolled back go with the next.
        db_.Prepare("DELETE FROM signed_bodies WHERE signed_at < ?").Bind(1, forgetBeforeMs).Run();
        *sweptBefore_ = forgetBeforeMs;
    }
    // The conflict key is the pair of user and signature, so the same signature from another
    // player counts as new. Insert and duplicate check are one statement, leaving no gap between
    // looking and storing.
    db_.Prepare(
           "INSERT INTO signed_bodies (user_id, signature, signed_at) VALUES (?, ?, ?) "
           "ON CONFLICT(user_id, signature) DO NOTHING")
        .Bind(1, userId)
        .Bind(2, signature)
        .Bind(3, signedAtMs)
        .Run();
    // False means this player has already sent this signature. The count is that of the insert,
    // because the sweep ran before it; a statement that writes placed in between would spoil the
    // answer.
    return db_.Changes() == 1;
}

bool SqliteQueries::CountWithdrawalFollowUp(std::int64_t userId, std::int64_t free,
                                            std::int64_t perWithdrawal) {
    // Check and increment are one UPDATE, so two requests at once cannot both take the last place.
    // The limit is free + perWithdrawal * withdrawals: with 3, 2 and 4 withdrawals it is 11, so a
    // count of 10 rises to 11 and the next call changes nothing. Withdrawals of every status count
    // towards it, cancelled ones included.
    db_.Prepare(
           "UPDATE users SET withdrawal_follow_ups = withdrawal_follow_ups + 1 WHERE id = ? AND "
           "withdrawal_follow_ups < ? + ? * (SELECT COUNT(*) FROM withdrawals WHERE user_id = ?)")
        .Bind(1, userId)
        .Bind(2, free)
        .Bind(3, perWithdrawal)
        .Bind(4, userId)
        .Run();
    // False means that the limit is reached or that no such player exists.
    return db_.Changes() == 1;
}

std::int64_t SqliteQueries::AddLedgerRow(const LedgerRow& row) {
    auto insert = db_.Prepare(
        "INSERT INTO ledger (user_id, amount, kind, label, game_id, related_user_id, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    // The kind is stored as text, and the referral queries above look for the literal 'referral'.
    // If LedgerKindText gave that kind another name, new rows would drop out of the reward counts
    // and lists.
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
    // The ledger's trigger writes as well, but SQLite puts the last insert id back when a trigger
    // ends, so this is the id of the ledger row itself.
    return db_.LastInsertId();
}

void SqliteQueries::MarkReferralPaid(std::int64_t invitedId, std::int64_t paidAtMs) {
    // The time is placeholder 1 and the player placeholder 2. Both are 64-bit integers, so
    // swapping them would compile and go unnoticed.
    db_.Prepare(sql::kMarkReferralPaid.sqlite()).Bind(1, paidAtMs).Bind(2, invitedId).Run();
}

// --- writes: withdrawals and currencies

std::int64_t SqliteQueries::AddWithdrawal(const NewWithdrawal& withdrawal) {
    // The row carries the id of its ledger entry, so that entry has to be added first. Each
    // withdrawal starts as 'pending', the one status that CompleteWithdrawal and CancelWithdrawal
    // accept. The creation time is bound twice, so updated_at starts out equal to created_at.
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
    // Judges the UPDATE its caller has just run, so no other write may come between the two. No
    // changed row means that the id is unknown or the withdrawal is no longer pending.
    if (db_.Changes() == 0) {
        return std::nullopt;
    }
    // A SELECT leaves the change count alone. The UPDATE has just matched this id, so the row is
    // there and the step is not checked.
    auto row = db_.Prepare("SELECT user_id, amount_orb, symbol FROM withdrawals WHERE id = ?");
    row.Bind(1, withdrawalId);
    row.Step();
    return SettledWithdrawal{row.Int(0), row.Int(1), row.Text(2)};
}

std::optional<SettledWithdrawal> SqliteQueries::CompleteWithdrawal(std::int64_t withdrawalId,
                                                                   const std::string& txHash,
                                                                   std::int64_t nowMs) {
    // The status condition is what makes settling happen once. The first call moves the row out of
    // 'pending'; a repeated call, or a cancel arriving later, matches nothing and gets an empty
    // result, so the caller can tie its follow-up work to a returned value.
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
    // Has the same guard as CompleteWithdrawal, so of the two only the first to run takes effect.
    // No ledger row is written here; the returned user, amount and symbol are what the caller has
    // to go on for anything that follows.
    db_.Prepare(
           "UPDATE withdrawals SET status = 'cancelled', updated_at = ?, version = version + 1 "
           "WHERE id = ? AND status = 'pending'")
        .Bind(1, nowMs)
        .Bind(2, withdrawalId)
        .Run();
    return SettledRow(withdrawalId);
}

bool SqliteQueries::SetCurrencyRate(const std::string& symbol, double rate) {
    db_.Prepare(sql::kSetCurrencyRate.sqlite()).Bind(1, rate).Bind(2, symbol).Run();
    // SQLite counts a matched row even if its value stays the same, so setting the current rate
    // again still gives true. False means that no row matched the symbol.
    return db_.Changes() != 0;
}

bool SqliteQueries::SetCurrencyActive(const std::string& symbol, bool active) {
    db_.Prepare(sql::kSetCurrencyActive.sqlite())
        .Bind(1, static_cast<std::int64_t>(active ? 1 : 0))
        .Bind(2, symbol)
        .Run();
    return db_.Changes() != 0;
}

bool SqliteQueries::AddCurrency(const NewCurrency& currency) {
    // A new currency is active at once, by the literal 1. If the symbol exists, its row stays as
    // it is, rate and flag included, and the method returns false; this is not a way to update
    // one.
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
    // Creates the setting on first use and overwrites it afterwards. The number is written as
    // decimal text, which ReferralRewardPoints turns back with std::stoll.
    db_.Prepare(
           "INSERT INTO settings (name, value) VALUES ('referral_reward', ?) "
           "ON CONFLICT(name) DO UPDATE SET value = excluded.value")
        .Bind(1, std::to_string(points))
        .Run();
}

void SqliteQueries::CountHealthCheck() {
    // The first call stores '1'; later ones add to what is there, so 41 becomes 42. The cast is
    // needed because the value is written as text, and text that is no number counts as 0. Each
    // call is a real write, so it waits its turn for the database lock and can fail when the busy
    // timeout runs out.
    db_.Run(
        "INSERT INTO settings (name, value) VALUES ('health_checks', '1') "
        "ON CONFLICT(name) DO UPDATE SET value = CAST(value AS INTEGER) + 1");
}

// --- writes: notifications and events

std::int64_t SqliteQueries::AddNotification(std::int64_t userId, const std::string& subject,
                                            const std::string& message, std::int64_t nowMs) {
    // A notification starts unread, with both times set to the same moment.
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
    db_.Prepare(sql::kMarkNotificationRead.sqlite())
        .Bind(1, nowMs)
        .Bind(2, notificationId)
        .Bind(3, userId)
        .Run();
    return db_.Changes() == 1;
}

void SqliteQueries::SavePushToken(const PushToken& token) {
    // One row per player: saving again replaces the token, game, flag and time, so only the latest
    // device is kept. Switching pushes off keeps the row with enabled = 0. The stored updated_at
    // is not compared, so the call that runs last wins even if it carries an older time.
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
    // The order of start and end is not checked here. FindLiveEvent needs start <= now < end, so
    // an event whose end is not after its start would be stored but never found as live.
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
    // Event, user and score are all 64-bit integers, so the compiler cannot catch a mix-up; the
    // bind order has to be kept in step with the shared text.
    db_.Prepare(sql::kAddWinner.sqlite())
        .Bind(1, eventId)
        .Bind(2, userId)
        .Bind(3, score)
        .Bind(4, usdAmount)
        .Run();
}

}  // namespace citydrive::server
