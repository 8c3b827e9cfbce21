/*
 * Answers the server's questions and makes its changes with SQL on one PostgreSQL connection,
 * turning rows into plain structs by column position. Some statements stand here, others come from
 * the sql:: constants. Methods that read or change a player's points or login data within a
 * writing unit mostly go through LockPlayer first, so what one call reads still holds when a later
 * call writes. A missing row comes back as an empty optional, false, 0 or an empty list, depending
 * on the method.
 */
#include "storage/PgQueries.h"

#include <string>

#include "storage/LedgerKindText.h"
#include "storage/PgError.h"
#include "storage/SharedSql.h"

namespace citydrive::server {

namespace {

// Keeps "no row" apart from a row that holds 0. The statement must have its number in the first
// column; rows after the first are ignored.
std::optional<std::int64_t> FirstId(const PgResult& rows) {
    if (rows.Rows() == 0) {
        return std::nullopt;
    }
    return rows.Int(0, 0);
}

// The column's values must fit 32 bits, since the cast keeps just the low ones: 4294967297 would
// come out as 1.
std::int32_t Int32(const PgResult& rows, int row, int column) {
    return static_cast<std::int32_t>(rows.Int(row, column));
}

// careful: lower() folds by the collation of its argument; a bound value
// has the database's, which may fold letters beyond ASCII. The e-mail
// column and its unique index fold ASCII only, as SQLite's NOCASE does.
constexpr const char* kSameEmail = "lower(email) = lower($1::text COLLATE \"C\")";

}  // namespace

// Makes the writers of one player take turns. PostgreSQL holds a row lock until the transaction
// ends, so locked_ remembers the ids already locked and a repeated call sends nothing. For the
// same reason locked_ must not outlive its transaction: an id left over would skip a lock that is
// no longer held. Two units that lock players 7 and 9 in opposite order deadlock; PostgreSQL then
// fails one with 40P01, which PgError counts as retryable.
void PgQueries::LockPlayer(std::int64_t userId) {
    if (!writing_ || !locked_.insert(userId).second) {
        return;
    }
    // NO KEY UPDATE leaves ledger rows of others free to name this player.
    db_.Query("SELECT 1 FROM users WHERE id = $1 FOR NO KEY UPDATE", {userId});
}

// --- players

std::optional<StoredUser> PgQueries::FindUserByEmail(const std::string& email) {
    // A NULL password hash or Google id comes back as empty text. AddUser goes the other way for
    // the Google id and stores an empty one as NULL. The select list must keep the order of
    // StoredUser's fields.
    const PgResult row = db_.Query(
        std::string("SELECT id, email, COALESCE(password_hash, ''), COALESCE(google_sub, ''), "
                    "referral_code, login_version FROM users WHERE ") +
            kSameEmail,
        {email});
    if (row.Rows() == 0) {
        return std::nullopt;
    }
    return StoredUser{row.Int(0, 0),  row.Text(0, 1), row.Text(0, 2),
                      row.Text(0, 3), row.Text(0, 4), row.Int(0, 5)};
}

std::optional<std::int64_t> PgQueries::FindUserIdByEmail(const std::string& email) {
    // Compares exactly as FindUserByEmail does, so both agree on whether an address is taken;
    // AddUser relies on this to name a clash.
    return FirstId(db_.Query(std::string("SELECT id FROM users WHERE ") + kSameEmail, {email}));
}

std::optional<std::int64_t> PgQueries::FindUserIdByReferralCode(const std::string& code) {
    return FirstId(db_.Query(sql::kFindUserIdByReferralCode.pg(), {code}));
}

bool PgQueries::LoginIsCurrent(std::int64_t userId, std::int64_t loginVersion) {
    return db_.Query(sql::kLoginIsCurrent.pg(), {userId, loginVersion}).Rows() == 1;
}

// The locking clause is appended to the shared text, so that statement must remain one that FOR
// UPDATE may follow, without grouping or DISTINCT. A plain read takes no lock.
std::optional<std::int64_t> PgQueries::FindResetUser(const std::string& tokenHash,
                                                     std::int64_t nowMs) {
    // In a unit of work the reset is held, so that a link used on two
    // servers at once changes the password once.
    return FirstId(
        db_.Query(std::string(sql::kFindResetUser.pg()) + (writing_ ? " FOR UPDATE" : ""),
                  {tokenHash, nowMs}));
}

std::vector<Invite> PgQueries::InvitesOf(std::int64_t referrerId) {
    const PgResult rows = db_.Query(sql::kInvitesOf.pg(), {referrerId});
    std::vector<Invite> invites;
    invites.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) {
        // Filled by position: the columns of the shared statement and the fields of Invite must
        // stay in the same order. The same holds for the other lists here that are built from a
        // braced row.
        invites.push_back({rows.Int(i, 0), rows.Text(i, 1), rows.Text(i, 2)});
    }
    return invites;
}

std::vector<std::int64_t> PgQueries::UserIds() {
    const PgResult rows = db_.Query(sql::kUserIds.pg());
    std::vector<std::int64_t> ids;
    ids.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) {
        ids.push_back(rows.Int(i, 0));
    }
    return ids;
}

// Row 0 is read without asking Rows(), so the statement must yield a row even for an empty table,
// as a bare COUNT does.
std::int64_t PgQueries::CountUsers() { return db_.Query(sql::kCountUsers.pg()).Int(0, 0); }

// --- points

std::int64_t PgQueries::Balance(std::int64_t userId) {
    // The lock comes before the read. With a balance of 100 and two units that each want to spend
    // 80, the second waits here until the first has ended, instead of both reading 100 and both
    // spending.
    LockPlayer(userId);
    // Kept by the ledger's trigger in the transaction of every ledger row.
    return FirstId(db_.Query(sql::kBalance.pg(), {userId})).value_or(0);
}

// Nothing to add to Balance, which already locks the player in a writing unit; outside one,
// neither of them locks.
std::int64_t PgQueries::BalanceForUpdate(std::int64_t userId) { return Balance(userId); }

std::int64_t PgQueries::LevelPointsSince(std::int64_t userId, std::int64_t sinceMs) {
    // Locked before the sum is taken, so other units that lock this player cannot add points
    // between the caller's check of a limit and its own write.
    LockPlayer(userId);
    return db_.Query(sql::kLevelPointsSince.pg(), {userId, sinceMs}).Int(0, 0);
}

std::optional<UnpaidReferral> PgQueries::FindUnpaidReferral(std::int64_t invitedId) {
    // With the invited player locked, two units cannot both find the referral unpaid. The empty
    // answer covers three cases alike: an unknown player, one without a referrer, and one whose
    // referral is already paid.
    LockPlayer(invitedId);
    const PgResult row = db_.Query(
        "SELECT referred_by, email FROM users "
        "WHERE id = $1 AND referred_by IS NOT NULL AND referral_paid_at IS NULL",
        {invitedId});
    if (row.Rows() == 0) {
        return std::nullopt;
    }
    return UnpaidReferral{row.Int(0, 0), row.Text(0, 1)};
}

std::int64_t PgQueries::ReferralRewardsSince(std::int64_t referrerId, std::int64_t sinceMs) {
    // The referrer's daily cap holds while two invited players play at once.
    LockPlayer(referrerId);
    // The lower bound is inclusive: with sinceMs 1000 a reward created at 1000 counts and one
    // created at 999 does not.
    return db_
        .Query(
            "SELECT COUNT(*) FROM ledger "
            "WHERE kind = 'referral' AND user_id = $1 AND created_at >= $2",
            {referrerId, sinceMs})
        .Int(0, 0);
}

std::int64_t PgQueries::ReferralRewardPoints() {
    const PgResult row = db_.Query(sql::kReferralRewardPoints.pg());
    // A setting that was never stored means 0 points. The value is kept as text, so it must be a
    // whole number: std::stoll throws on text that does not start with one.
    return row.Rows() == 1 ? std::stoll(row.Text(0, 0)) : 0;
}

std::vector<ReferralReward> PgQueries::ReferralRewardsOf(std::int64_t userId, std::int64_t limit,
                                                         std::int64_t offset) {
    // The left join keeps a reward that names no player or one no longer found, with an empty
    // e-mail. Ordering by id gives newest first: limit 20 with offset 20 returns the 21st to the
    // 40th newest. A reward added between two pages moves the later ones down by one.
    const PgResult rows = db_.Query(
        "SELECT l.amount, l.label, COALESCE(u.email, '') FROM ledger AS l "
        "LEFT JOIN users AS u ON u.id = l.related_user_id "
        "WHERE l.user_id = $1 AND l.kind = 'referral' ORDER BY l.id DESC LIMIT $2 OFFSET $3",
        {userId, limit, offset});
    std::vector<ReferralReward> rewards;
    rewards.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) {
        rewards.push_back({rows.Int(i, 0), rows.Text(i, 1), rows.Text(i, 2)});
    }
    return rewards;
}

// Uses the same filter as ReferralRewardsOf, so the count is the total that its pages add up to.
// Change both together.
std::int64_t PgQueries::CountReferralRewards(std::int64_t userId) {
    return db_
        .Query("SELECT COUNT(*) FROM ledger WHERE user_id = $1 AND kind = 'referral'", {userId})
        .Int(0, 0);
}

std::vector<LeaderRow> PgQueries::TopEarners(std::int64_t limit) {
    // Read in the order of the index that holds the e-mails beside the totals.
    const PgResult rows = db_.Query(sql::kTopEarners.pg(), {limit});
    std::vector<LeaderRow> leaders;
    leaders.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) {
        leaders.push_back({rows.Int(i, 0), rows.Text(i, 1), rows.Int(i, 2)});
    }
    return leaders;
}

// --- currencies and withdrawals

std::optional<CurrencyRate> PgQueries::FindActiveCurrency(const std::string& symbol) {
    const PgResult row = db_.Query(sql::kFindActiveCurrency.pg(), {symbol});
    if (row.Rows() == 0) {
        return std::nullopt;
    }
    return CurrencyRate{row.Real(0, 0), Int32(row, 0, 1)};
}

std::vector<StoredCurrency> PgQueries::ActiveCurrencies() {
    const PgResult rows = db_.Query(sql::kActiveCurrencies.pg());
    std::vector<StoredCurrency> list;
    list.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) {
        StoredCurrency currency;
        currency.id = rows.Int(i, 0);
        currency.name = rows.Text(i, 1);
        currency.symbol = rows.Text(i, 2);
        currency.decimals = Int32(rows, i, 3);
        currency.denominator = rows.Real(i, 4);
        currency.imageUrl = rows.Text(i, 5);
        currency.version = rows.Int(i, 6);
        currency.rate = rows.Real(i, 7);
        // Not read from a column: the statement is expected to return active currencies alone, so
        // the flag is set here.
        currency.active = true;
        list.push_back(std::move(currency));
    }
    return list;
}

std::vector<StoredWithdrawal> PgQueries::WithdrawalsOf(std::int64_t userId) {
    const PgResult rows = db_.Query(sql::kWithdrawalsOf.pg(), {userId});
    std::vector<StoredWithdrawal> list;
    list.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) {
        // Fields are set by name, so just the column numbers, 0 to 11, have to follow the shared
        // statement's select list.
        StoredWithdrawal withdrawal;
        withdrawal.id = rows.Int(i, 0);
        withdrawal.payoutUnits = rows.Int(i, 1);
        withdrawal.address = rows.Text(i, 2);
        withdrawal.symbol = rows.Text(i, 3);
        withdrawal.status = rows.Text(i, 4);
        withdrawal.market = rows.Text(i, 5);
        withdrawal.createdAtMs = rows.Int(i, 6);
        withdrawal.updatedAtMs = rows.Int(i, 7);
        withdrawal.gameId = Int32(rows, i, 8);
        // CompleteWithdrawal and CancelWithdrawal each raise this by one, so a changed withdrawal
        // can be told from the one read before.
        withdrawal.version = rows.Int(i, 9);
        withdrawal.txHash = rows.Text(i, 10);
        withdrawal.payoutDecimals = Int32(rows, i, 11);
        list.push_back(std::move(withdrawal));
    }
    return list;
}

// --- events

std::optional<StoredEvent> PgQueries::FindLiveEvent(std::int64_t nowMs) {
    // The start is inclusive and the end exclusive: an event from 1000 to 2000 is live at 1000 and
    // at 1999 but not at 2000, so one that follows at 2000 does not overlap it. When several are
    // live, the latest start wins, and the higher id decides a tie.
    const PgResult row = db_.Query(
        "SELECT id, name FROM events WHERE is_active = 1 AND start_at <= $1 AND end_at > $1 "
        "ORDER BY start_at DESC, id DESC LIMIT 1",
        {nowMs});
    if (row.Rows() == 0) {
        return std::nullopt;
    }
    // Id and name are all that is filled in; the other fields keep their defaults, so callers must
    // not read times or flags from this result.
    StoredEvent live;
    live.id = row.Int(0, 0);
    live.name = row.Text(0, 1);
    return live;
}

bool PgQueries::EventExists(std::int64_t eventId) {
    return db_.Query(sql::kEventExists.pg(), {eventId}).Rows() == 1;
}

// An unknown event and an event without winners both give an empty list; EventExists tells them
// apart.
std::vector<EventWinner> PgQueries::WinnersOf(std::int64_t eventId) {
    const PgResult rows = db_.Query(sql::kWinnersOf.pg(), {eventId});
    std::vector<EventWinner> winners;
    winners.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) {
        winners.push_back({rows.Int(i, 0), rows.Text(i, 1), rows.Int(i, 2), rows.Real(i, 3)});
    }
    return winners;
}

std::vector<StoredEvent> PgQueries::Events(std::int64_t limit, std::int64_t offset) {
    const PgResult rows = db_.Query(sql::kEvents.pg(), {limit, offset});
    std::vector<StoredEvent> list;
    list.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) {
        // Nine columns by position. Flags are kept as numbers, 1 or 0 as AddEvent writes them,
        // hence the comparison of column 5 with 0.
        list.push_back({rows.Int(i, 0), rows.Text(i, 1), rows.Text(i, 2), rows.Int(i, 3),
                        rows.Int(i, 4), rows.Int(i, 5) != 0, Int32(rows, i, 6), rows.Int(i, 7),
                        rows.Int(i, 8)});
    }
    return list;
}

// --- notifications

std::vector<StoredNotification> PgQueries::NotificationsOf(std::int64_t userId) {
    const PgResult rows = db_.Query(sql::kNotificationsOf.pg(), {userId});
    std::vector<StoredNotification> list;
    list.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) {
        list.push_back({rows.Int(i, 0), rows.Text(i, 1), rows.Text(i, 2), rows.Int(i, 3) != 0,
                        rows.Int(i, 4), rows.Int(i, 5)});
    }
    return list;
}

std::optional<PushTarget> PgQueries::FindPushTarget(std::int64_t notificationId) {
    const PgResult row = db_.Query(sql::kFindPushTarget.pg(), {notificationId});
    if (row.Rows() == 0) {
        return std::nullopt;
    }
    return PushTarget{row.Text(0, 0), row.Text(0, 1), row.Text(0, 2)};
}

// --- the operator's listings

std::vector<UserListing> PgQueries::ListUsers() {
    // Takes no limit or offset, unlike Events, so the whole result is held in memory at once.
    const PgResult rows = db_.Query(sql::kListUsers.pg());
    std::vector<UserListing> users;
    users.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) {
        users.push_back({rows.Int(i, 0), rows.Text(i, 1), rows.Int(i, 2), rows.Text(i, 3)});
    }
    return users;
}

std::int64_t PgQueries::CountPendingWithdrawals() {
    const PgResult row = db_.Query(sql::kCountPendingWithdrawals.pg());
    return row.Int(0, 0);
}

std::vector<WithdrawalListing> PgQueries::ListWithdrawals() {
    const PgResult rows = db_.Query(sql::kListWithdrawals.pg());
    std::vector<WithdrawalListing> list;
    list.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) {
        list.push_back({rows.Int(i, 0), rows.Text(i, 1), rows.Int(i, 2), rows.Int(i, 3),
                        rows.Text(i, 4), Int32(rows, i, 5), rows.Text(i, 6), rows.Text(i, 7)});
    }
    return list;
}

std::vector<EventListing> PgQueries::ListEvents() {
    const PgResult rows = db_.Query(sql::kListEvents.pg());
    std::vector<EventListing> list;
    list.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) {
        list.push_back({rows.Int(i, 0), rows.Text(i, 1), rows.Int(i, 2), rows.Int(i, 3),
                        rows.Int(i, 4) != 0, Int32(rows, i, 5), static_cast<int>(rows.Int(i, 6))});
    }
    return list;
}

std::vector<CurrencyListing> PgQueries::ListCurrencies() {
    const PgResult rows = db_.Query(sql::kListCurrencies.pg());
    std::vector<CurrencyListing> list;
    list.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) {
        list.push_back({rows.Text(i, 0), rows.Text(i, 1), rows.Real(i, 2),
                        static_cast<int>(rows.Int(i, 3)), rows.Real(i, 4), rows.Int(i, 5) != 0});
    }
    return list;
}

std::vector<TotalDifference> PgQueries::VerifyTotals() {
    // One statement, so one snapshot: the sums and the kept totals are of
    // the same moment even while servers write.
    const PgResult rows = db_.Query(sql::kVerifyTotals.pg());
    std::vector<TotalDifference> differences;
    differences.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) {
        // Columns 2 and 3 are one pair to compare, 4 and 5 the other. A row with 100, 100, 250,
        // 240 adds a single "earned" entry holding 250 and 240. A player wrong in both adds two
        // entries, so the list may outgrow the space reserved; an empty list means that no row
        // differed.
        if (rows.Int(i, 2) != rows.Int(i, 3)) {
            differences.push_back(
                {rows.Int(i, 0), rows.Text(i, 1), "balance", rows.Int(i, 2), rows.Int(i, 3)});
        }
        if (rows.Int(i, 4) != rows.Int(i, 5)) {
            differences.push_back(
                {rows.Int(i, 0), rows.Text(i, 1), "earned", rows.Int(i, 4), rows.Int(i, 5)});
        }
    }
    return differences;
}

// --- writes: players

AddedUser PgQueries::AddUser(const NewUser& user) {
    // careful: an identity value drawn by an insert that then clashes is
    // lost, so the clash is looked for first; ids then run on without gaps,
    // as SQLite's do. ON CONFLICT still catches a concurrent registration,
    // waiting for it to commit.
    const PgResult added = db_.Query(
        std::string("INSERT INTO users (email, password_hash, google_sub, referral_code, "
                    "referred_by, created_at) "
                    "SELECT $1::text, $2::text, $3::text, $4::text, $5::bigint, $6::bigint "
                    "WHERE NOT EXISTS (SELECT 1 FROM users WHERE ") +
            kSameEmail +
            ") AND NOT EXISTS (SELECT 1 FROM users WHERE referral_code = $4::text) "
            "ON CONFLICT DO NOTHING RETURNING id",
        {user.email, user.passwordHash,
         user.googleSub.empty() ? PgParam(std::nullopt) : PgParam(user.googleSub),
         user.referralCode, user.referredBy, user.createdAtMs});
    // A returned id means the player was added. No row means that the e-mail or the code was
    // taken, whether the WHERE saw it or ON CONFLICT did.
    if (added.Rows() == 1) {
        return {added.Int(0, 0), UserClash::None};
    }
    // Asked in a new statement, after any concurrent registration that the insert waited for. The
    // e-mail is tried first, so when both clash the answer is Email. The id is 0 for either clash.
    return {0, FindUserIdByEmail(user.email) ? UserClash::Email : UserClash::ReferralCode};
}

void PgQueries::SetGoogleSub(std::int64_t userId, const std::string& sub) {
    LockPlayer(userId);
    // The new value is bound before the player's id, the reverse of the method's arguments;
    // SetPasswordHash and MarkReferralPaid do the same. The order has to match $1 and $2 in the
    // shared text.
    db_.Query(sql::kSetGoogleSub.pg(), {sub, userId});
}

void PgQueries::SetPasswordHash(std::int64_t userId, const std::string& hash) {
    LockPlayer(userId);
    db_.Query(sql::kSetPasswordHash.pg(), {hash, userId});
}

void PgQueries::RevokeLogins(std::int64_t userId) {
    // An update locks the row by itself, but going through LockPlayer also records the id, so
    // later calls in this unit need no further lock query.
    LockPlayer(userId);
    db_.Query(sql::kRevokeLogins.pg(), {userId});
}

void PgQueries::ReplacePasswordReset(std::int64_t userId, const std::string& tokenHash,
                                     std::int64_t expiresAtMs) {
    // Earlier resets end before the new one is stored, so an older link stops working once a newer
    // one is asked for. This call also takes the player's lock, which makes two writing units that
    // replace the same player's reset run one after the other.
    EndPasswordResets(userId);
    db_.Query(sql::kReplacePasswordReset.pg(), {userId, tokenHash, expiresAtMs});
}

void PgQueries::EndPasswordResets(std::int64_t userId) {
    LockPlayer(userId);
    db_.Query(sql::kEndPasswordResets.pg(), {userId});
}

// --- writes: points

bool PgQueries::RememberSignature(std::int64_t userId, const std::string& signature,
                                  std::int64_t signedAtMs, std::int64_t forgetBeforeMs) {
    LockPlayer(userId);
    // PostgreSQL writes a boolean as "t" or "f" in text form, hence the comparison with "t".
    return db_.Query("SELECT remember_signature($1, $2, $3, $4)",
                     {userId, signature, signedAtMs, forgetBeforeMs})
               .Text(0, 0) == "t";
}

std::optional<ScorePostOutcome> PgQueries::PostScore(const ScorePost& post) {
    // Indexed by the number of post.move, so the texts must stand in the order of that enum. A new
    // move needs its text here as well, or the lookup runs past the end of the array.
    static constexpr const char* kMoves[] = {"level", "purchase", "after_withdrawal"};
    try {
        // The whole post is one call of a database function, with twelve values bound by position.
        // No LockPlayer is sent from here, so what must hold between the checks and the writes is
        // up to the function.
        const std::string answer =
            db_.Prepared(
                   "post_score",
                   "SELECT post_score($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
                   {post.userId, post.loginVersion, post.signature, post.signedAtMs,
                    post.forgetSignaturesBeforeMs, kMoves[static_cast<int>(post.move)], post.score,
                    post.label, post.gameId, post.nowMs, post.pointsSinceMs, post.dailyPoints})
                .Text(0, 0);
        // "unit" gives the empty optional: no outcome was reached here and the caller has to act
        // on that. "replay" becomes AlreadyRecorded, and whatever else the function answers counts
        // as Recorded, so a new answer needs a case of its own.
        if (answer == "unit") {
            return std::nullopt;
        }
        return answer == "replay" ? ScorePostOutcome::AlreadyRecorded : ScorePostOutcome::Recorded;
    } catch (const PgError& error) {
        // The function reports these two refusals as errors with their own SQLSTATE, which also
        // makes PostgreSQL undo what the call had written so far. Inside an open transaction,
        // further statements are then refused until a rollback. Other errors go on to the caller,
        // among them the lost races that may be run again.
        if (error.sqlState() == "CD429") {
            return ScorePostOutcome::OverDailyPoints;
        }
        if (error.sqlState() == "CD402") {
            return ScorePostOutcome::OverBalance;
        }
        throw;
    }
}

bool PgQueries::CountWithdrawalFollowUp(std::int64_t userId, std::int64_t free,
                                        std::int64_t perWithdrawal) {
    LockPlayer(userId);
    // Check and increment are one statement, so the allowance cannot be overrun between them. With
    // free 2, perWithdrawal 3 and four withdrawals the allowance is 2 + 3 * 4 = 14: a count of 13
    // becomes 14 and the answer is true, while at 14 no row matches and it is false. An unknown
    // player gets false too.
    return db_.Query(
                  "UPDATE users SET withdrawal_follow_ups = withdrawal_follow_ups + 1 WHERE id = "
                  "$1 AND withdrawal_follow_ups < $2 + $3 * (SELECT COUNT(*) FROM withdrawals "
                  "WHERE user_id = $1)",
                  {userId, free, perWithdrawal})
               .Affected() == 1;
}

std::int64_t PgQueries::AddLedgerRow(const LedgerRow& row) {
    LockPlayer(row.userId);
    // The row comes before the withdrawal that refers to it, since AddWithdrawal needs this id as
    // its ledgerId. The kind is stored as text, and the referral queries above look for exactly
    // 'referral', so LedgerKindText must keep that spelling.
    return db_
        .Query(
            "INSERT INTO ledger (user_id, amount, kind, label, game_id, related_user_id, "
            "created_at) VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
            {row.userId, row.amount, LedgerKindText(row.kind), row.label, row.gameId,
             row.relatedUserId, row.createdAtMs})
        .Int(0, 0);
}

void PgQueries::MarkReferralPaid(std::int64_t invitedId, std::int64_t paidAtMs) {
    // Belongs in the same unit as FindUnpaidReferral and the reward's ledger row, so that reward
    // and mark are committed or dropped together.
    LockPlayer(invitedId);
    db_.Query(sql::kMarkReferralPaid.pg(), {paidAtMs, invitedId});
}

// --- writes: withdrawals and currencies

std::int64_t PgQueries::AddWithdrawal(const NewWithdrawal& withdrawal) {
    LockPlayer(withdrawal.userId);
    // Starts as 'pending', the one status that CompleteWithdrawal and CancelWithdrawal accept. The
    // statement takes no points itself: they are the business of the ledger row named by ledgerId.
    // $10 is used twice, so the creation and update times start equal.
    return db_
        .Query(
            "INSERT INTO withdrawals (user_id, ledger_id, amount_orb, payout_units, "
            "payout_decimals, address, symbol, market, status, game_id, created_at, updated_at) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, 'pending', $9, $10, $10) RETURNING id",
            {withdrawal.userId, withdrawal.ledgerId, withdrawal.amountOrb, withdrawal.payoutUnits,
             withdrawal.payoutDecimals, withdrawal.address, withdrawal.symbol, withdrawal.market,
             withdrawal.gameId, withdrawal.createdAtMs})
        .Int(0, 0);
}

// No row means that the id is unknown or the withdrawal is no longer pending; the two are not told
// apart. Both callers must return player, amount and symbol in this order.
std::optional<SettledWithdrawal> PgQueries::Settled(const PgResult& updated) {
    if (updated.Rows() == 0) {
        return std::nullopt;
    }
    return SettledWithdrawal{updated.Int(0, 0), updated.Int(0, 1), updated.Text(0, 2)};
}

// A withdrawal settled on two servers at once: the second waits for the
// first and then finds it no longer pending.
std::optional<SettledWithdrawal> PgQueries::CompleteWithdrawal(std::int64_t withdrawalId,
                                                               const std::string& txHash,
                                                               std::int64_t nowMs) {
    return Settled(
        db_.Query("UPDATE withdrawals SET status = 'completed', tx_hash = $1, updated_at = $2, "
                  "version = version + 1 WHERE id = $3 AND status = 'pending' "
                  "RETURNING user_id, amount_orb, symbol",
                  {txHash, nowMs, withdrawalId}));
}

std::optional<SettledWithdrawal> PgQueries::CancelWithdrawal(std::int64_t withdrawalId,
                                                             std::int64_t nowMs) {
    // The statement touches the withdrawal alone and writes no ledger row. The returned player and
    // amount are what a caller needs to give the points back, which should happen in the same
    // unit.
    return Settled(db_.Query(
        "UPDATE withdrawals SET status = 'cancelled', updated_at = $1, version = version + 1 "
        "WHERE id = $2 AND status = 'pending' RETURNING user_id, amount_orb, symbol",
        {nowMs, withdrawalId}));
}

bool PgQueries::SetCurrencyRate(const std::string& symbol, double rate) {
    // PostgreSQL counts matched rows, not altered ones, so storing the rate a currency already has
    // still counts as a change made.
    return db_.Query(sql::kSetCurrencyRate.pg(), {rate, symbol}).Affected() != 0;
}

bool PgQueries::SetCurrencyActive(const std::string& symbol, bool active) {
    // The flag is bound as 1 or 0 because PgParam's integer constructor leaves bool out.
    return db_.Query(sql::kSetCurrencyActive.pg(), {active ? 1 : 0, symbol}).Affected() != 0;
}

// A new currency is active at once. A symbol that already exists keeps its old name, rate and
// flag, and the answer is false; of two servers adding the same symbol together, one gets true.
bool PgQueries::AddCurrency(const NewCurrency& currency) {
    // Looked for first, so a refused symbol draws no id (see AddUser).
    return db_.Query(
                  "INSERT INTO currencies (symbol, name, decimals, denominator, image_url, rate, "
                  "is_active) SELECT $1::text, $2::text, $3::bigint, $4::double precision, "
                  "$5::text, $6::double precision, 1 "
                  "WHERE NOT EXISTS (SELECT 1 FROM currencies WHERE symbol = $1::text) "
                  "ON CONFLICT (symbol) DO NOTHING",
                  {currency.symbol, currency.name, currency.decimals, currency.denominator,
                   currency.imageUrl, currency.rate})
               .Affected() != 0;
}

void PgQueries::SetReferralRewardPoints(std::int64_t points) {
    // Creates the setting or overwrites it. The column holds text, so the number is written out
    // here and ReferralRewardPoints parses it back.
    db_.Query(
        "INSERT INTO settings (name, value) VALUES ('referral_reward', $1) "
        "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
        {std::to_string(points)});
}

void PgQueries::CountHealthCheck() {
    // The first check stores '1'; after that the text is turned into a number and back, so '41'
    // becomes '42'. Adding inside the statement, under the row's lock, keeps two servers from
    // losing a count.
    db_.Query(
        "INSERT INTO settings (name, value) VALUES ('health_checks', '1') "
        "ON CONFLICT (name) DO UPDATE SET value = (settings.value::bigint + 1)::text");
}

// --- writes: notifications and events

std::int64_t PgQueries::AddNotification(std::int64_t userId, const std::string& subject,
                                        const std::string& message, std::int64_t nowMs) {
    // Starts unread, with both times equal. The returned id is the one that FindPushTarget and
    // MarkNotificationRead take.
    return db_
        .Query(
            "INSERT INTO notifications (user_id, subject, message, is_read, created_at, "
            "updated_at) VALUES ($1, $2, $3, 0, $4, $4) RETURNING id",
            {userId, subject, message, nowMs})
        .Int(0, 0);
}

bool PgQueries::MarkNotificationRead(std::int64_t userId, std::int64_t notificationId,
                                     std::int64_t nowMs) {
    // The owner is part of the match: another player's id reads as unknown.
    return db_.Query(sql::kMarkNotificationRead.pg(), {nowMs, notificationId, userId}).Affected() ==
           1;
}

void PgQueries::SavePushToken(const PushToken& token) {
    // One row per player: registering a second device replaces the first one's token. Switching
    // push off keeps the row and stores 0 in enabled.
    db_.Query(
        "INSERT INTO push_tokens (user_id, fcm_token, game_id, enabled, updated_at) "
        "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (user_id) DO UPDATE SET "
        "fcm_token = excluded.fcm_token, game_id = excluded.game_id, "
        "enabled = excluded.enabled, updated_at = excluded.updated_at",
        {token.userId, token.token, token.gameId, token.enabled ? 1 : 0, token.updatedAtMs});
}

std::int64_t PgQueries::AddEvent(const NewEvent& event, std::int64_t nowMs) {
    // Times are stored as given. FindLiveEvent finds the event only if it is active and endMs lies
    // after startMs.
    return db_
        .Query(
            "INSERT INTO events (name, description, start_at, end_at, is_active, total_winners, "
            "created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $7) RETURNING id",
            {event.name, event.description, event.startMs, event.endMs, event.active ? 1 : 0,
             event.totalWinners, nowMs})
        .Int(0, 0);
}

void PgQueries::AddWinner(std::int64_t eventId, std::int64_t userId, std::int64_t score,
                          double usdAmount) {
    // The amount is a double, which PgParam writes as the shortest text that reads back as the
    // same value, so it is not rounded on the way to the server.
    db_.Query(sql::kAddWinner.pg(), {eventId, userId, score, usdAmount});
}

}  // namespace citydrive::server
