/*
 * Keeps the SQL that the SQLite and PostgreSQL stores have in common, and turns its placeholders
 * into PostgreSQL's form during compilation. A statement is written once as a constant; a store
 * asks it for sqlite() or pg() and binds values in the order the question marks appear. Callers
 * also read columns by position, so the order of a SELECT list is as much a part of the contract
 * as the order of the placeholders. The statements lean on each other through kept columns:
 * login_version ends old logins, and balance and earned repeat what the ledger adds up to.
 */
#pragma once
#include <array>
#include <cstddef>
#include <string_view>

namespace citydrive::server {

// A statement the two stores run word for word, written once with `?`
// placeholders; the PostgreSQL text numbers them `$1`, `$2`, ... in order
// at compile time, so the two cannot drift apart.
template <std::size_t N>
class SharedSql {
  public:
    // N is deduced from the literal and counts its terminating zero. "id = ? AND login_version =
    // ?" is kept as it is for SQLite and becomes "id = $1 AND login_version = $2" for PostgreSQL.
    // Being consteval, the constructor runs in the compiler, where reaching a throw is a compile
    // error, so no bad statement gets as far as a running server.
    explicit consteval SharedSql(const char (&text)[N]) {
        std::size_t at = 0;
        int number = 0;
        bool quoted = false;
        // Stops before the terminating zero, which is in neither text.
        for (std::size_t i = 0; i + 1 < N; ++i) {
            sqlite_.at(i) = text[i];
            // Each quote mark flips the flag. A doubled quote flips it twice, so an empty literal
            // or an escaped quote leaves it as it was.
            quoted = quoted != (text[i] == '\'');
            if (text[i] != '?') {
                pg_.at(at++) = text[i];
                continue;
            }
            // Inside a literal a question mark is data to SQLite, while the rewrite would number
            // it, and the two texts would then mean different things.
            if (quoted) {
                throw "a ? inside a quoted literal";  // stops the compilation
            }
            ++number;
            pg_.at(at++) = '$';
            // From the tenth placeholder on there are two digits: 12 writes '1' and then '2'.
            if (number >= 10) {
                pg_.at(at++) = static_cast<char>('0' + number / 10);
            }
            pg_.at(at++) = static_cast<char>('0' + number % 10);
        }
        // With 100 the tens digit would be '0' + 10, which is a colon, so the numbering holds only
        // up to 99.
        if (number > 99) {
            throw "too many placeholders";  // stops the compilation
        }
        pgLength_ = at;
    }

    // N - 1 leaves out the terminating zero.
    constexpr std::string_view sqlite() const { return {sqlite_.data(), N - 1}; }
    constexpr std::string_view pg() const { return {pg_.data(), pgLength_}; }

  private:
    std::array<char, N> sqlite_{};
    // A placeholder grows from one character to two, or to three from the tenth on, so twice the
    // literal's size is ample for ordinary statements. A text that outgrew it would fail in at()
    // and stop the compilation.
    std::array<char, 2 * N> pg_{};
    std::size_t pgLength_ = 0;
};

namespace sql {

// --- players
inline constexpr SharedSql kFindUserIdByReferralCode{
    "SELECT id FROM users WHERE referral_code = ?"};
// Gives a row only while the login carries the player's present version; raising login_version
// turns away the logins made before.
inline constexpr SharedSql kLoginIsCurrent{
    "SELECT 1 FROM users WHERE id = ? AND login_version = ?"};
// The hash is bound first, then the present time. A token that expires exactly now is already
// refused.
inline constexpr SharedSql kFindResetUser{
    "SELECT user_id FROM password_resets WHERE token_hash = ? AND expires_at > ?"};
inline constexpr SharedSql kInvitesOf{
    "SELECT invited.id, invited.email, referrer.referral_code FROM users AS invited JOIN users "
    "AS referrer ON referrer.id = invited.referred_by WHERE invited.referred_by = ? ORDER BY "
    "invited.id"};
inline constexpr SharedSql kUserIds{"SELECT id FROM users ORDER BY id"};
inline constexpr SharedSql kCountUsers{"SELECT COUNT(*) FROM users"};

// --- points
inline constexpr SharedSql kBalance{"SELECT balance FROM users WHERE id = ?"};
// The start time itself is included. Only positive score rows count, so rewards and deductions
// leave the level alone, and COALESCE makes a sum over no rows 0 instead of NULL.
inline constexpr SharedSql kLevelPointsSince{
    "SELECT COALESCE(SUM(amount), 0) FROM ledger WHERE user_id = ? AND created_at >= ? AND kind "
    "= 'score' AND amount > 0"};
inline constexpr SharedSql kReferralRewardPoints{
    "SELECT value FROM settings WHERE name = 'referral_reward'"};
// Reads the kept total instead of adding up the ledger. Equal totals are ordered by the lower id,
// so the list does not shuffle between calls.
inline constexpr SharedSql kTopEarners{
    "SELECT id, email, earned FROM users WHERE earned > 0 ORDER BY earned DESC, id ASC LIMIT ?"};

// --- currencies and withdrawals
inline constexpr SharedSql kFindActiveCurrency{
    "SELECT rate, decimals FROM currencies WHERE symbol = ? AND is_active = 1"};
inline constexpr SharedSql kActiveCurrencies{
    "SELECT id, name, symbol, decimals, denominator, image_url, version, rate FROM currencies "
    "WHERE is_active = 1 ORDER BY id"};
inline constexpr SharedSql kWithdrawalsOf{
    "SELECT id, payout_units, address, symbol, status, market, created_at, updated_at, game_id, "
    "version, tx_hash, payout_decimals FROM withdrawals WHERE user_id = ? ORDER BY id DESC"};

// --- events
inline constexpr SharedSql kEventExists{"SELECT 1 FROM events WHERE id = ?"};
// Among equal scores the winner with the lower row id comes first.
inline constexpr SharedSql kWinnersOf{
    "SELECT u.id, u.email, w.score, w.usd_amount FROM winners AS w JOIN users AS u ON u.id = "
    "w.user_id WHERE w.event_id = ? ORDER BY w.score DESC, w.id ASC"};
// The id settles the order of events with the same start, so that paging by offset does not repeat
// or skip them.
inline constexpr SharedSql kEvents{
    "SELECT id, name, description, start_at, end_at, is_active, total_winners, created_at, "
    "updated_at FROM events ORDER BY start_at DESC, id DESC LIMIT ? OFFSET ?"};

// --- notifications
inline constexpr SharedSql kNotificationsOf{
    "SELECT id, subject, message, is_read, created_at, updated_at FROM notifications WHERE "
    "user_id = ? ORDER BY id DESC"};
// No row comes back when the notification is unknown, or when its player has no enabled, non-empty
// push token.
inline constexpr SharedSql kFindPushTarget{
    "SELECT p.fcm_token, n.subject, n.message FROM notifications AS n JOIN push_tokens AS p ON "
    "p.user_id = n.user_id WHERE n.id = ? AND p.enabled = 1 AND p.fcm_token <> ''"};

// --- the operator's listings
inline constexpr SharedSql kListUsers{
    "SELECT id, email, balance, referral_code FROM users ORDER BY id"};
inline constexpr SharedSql kCountPendingWithdrawals{
    "SELECT COUNT(*) FROM withdrawals WHERE status = 'pending'"};
inline constexpr SharedSql kListWithdrawals{
    "SELECT w.id, u.email, w.amount_orb, w.payout_units, w.symbol, w.payout_decimals, w.address, "
    "w.status FROM withdrawals AS w JOIN users AS u ON u.id = w.user_id ORDER BY w.id"};
// The inner count gives 0 for an event without winners, where a plain join would drop the event.
inline constexpr SharedSql kListEvents{
    "SELECT e.id, e.name, e.start_at, e.end_at, e.is_active, e.total_winners, (SELECT COUNT(*) "
    "FROM winners AS w WHERE w.event_id = e.id) FROM events AS e ORDER BY e.start_at DESC, e.id "
    "DESC"};
inline constexpr SharedSql kListCurrencies{
    "SELECT symbol, name, rate, decimals, denominator, is_active FROM currencies ORDER BY id"};
// Adds up the ledger again and lists the players whose kept totals differ, so agreement gives no
// rows. Score 50, another kind 1000 and a deduction of -200 must match balance 850 and earned 50.
// The LEFT JOIN keeps players without ledger rows, whose totals must both be 0.
inline constexpr SharedSql kVerifyTotals{
    "SELECT u.id, u.email, u.balance, COALESCE(l.balance, 0), u.earned, COALESCE(l.earned, 0) "
    "FROM users AS u LEFT JOIN (SELECT user_id, SUM(amount) AS balance, SUM(CASE WHEN kind = "
    "'score' AND amount > 0 THEN amount ELSE 0 END) AS earned FROM ledger GROUP BY user_id) AS l "
    "ON l.user_id = u.id WHERE u.balance <> COALESCE(l.balance, 0) OR u.earned <> "
    "COALESCE(l.earned, 0) ORDER BY u.id"};

// --- writes: players
inline constexpr SharedSql kSetGoogleSub{"UPDATE users SET google_sub = ? WHERE id = ?"};
// One statement changes the password and ends the old logins: at version 3 it moves to 4, and
// kLoginIsCurrent finds nothing for 3.
inline constexpr SharedSql kSetPasswordHash{
    "UPDATE users SET password_hash = ?, login_version = login_version + 1 WHERE id = ?"};
inline constexpr SharedSql kRevokeLogins{
    "UPDATE users SET login_version = login_version + 1 WHERE id = ?"};
// Only inserts; kEndPasswordResets is the statement that deletes a player's earlier tokens.
inline constexpr SharedSql kReplacePasswordReset{
    "INSERT INTO password_resets (user_id, token_hash, expires_at) VALUES (?, ?, ?)"};
inline constexpr SharedSql kEndPasswordResets{"DELETE FROM password_resets WHERE user_id = ?"};

// --- writes: points
inline constexpr SharedSql kMarkReferralPaid{"UPDATE users SET referral_paid_at = ? WHERE id = ?"};

// --- writes: withdrawals and currencies
inline constexpr SharedSql kSetCurrencyRate{
    "UPDATE currencies SET rate = ?, version = version + 1 WHERE symbol = ?"};
// The version goes up even when the flag already had this value.
inline constexpr SharedSql kSetCurrencyActive{
    "UPDATE currencies SET is_active = ?, version = version + 1 WHERE symbol = ?"};

// --- writes: notifications and events
inline constexpr SharedSql kMarkNotificationRead{
    "UPDATE notifications SET is_read = 1, updated_at = ? WHERE id = ? AND user_id = ?"};
inline constexpr SharedSql kAddWinner{
    "INSERT INTO winners (event_id, user_id, score, usd_amount) VALUES (?, ?, ?, ?)"};

// --- the operator console
inline constexpr SharedSql kFindPlayer{
    "SELECT u.id, u.email, u.referral_code, u.balance, u.earned, u.login_version, u.created_at, "
    "COALESCE(r.email, '') FROM users AS u LEFT JOIN users AS r ON r.id = u.referred_by WHERE "
    "u.id = ?"};
// Ordered by id, not time, so rows written in the same millisecond keep a fixed place across
// pages.
inline constexpr SharedSql kLedgerOf{
    "SELECT id, amount, kind, label, created_at FROM ledger WHERE user_id = ? ORDER BY id DESC "
    "LIMIT ? OFFSET ?"};
inline constexpr SharedSql kCountLedgerRows{"SELECT COUNT(*) FROM ledger WHERE user_id = ?"};
inline constexpr SharedSql kPlayerTotals{"SELECT COUNT(*), COALESCE(SUM(balance), 0) FROM users"};
// The same rule as kLevelPointsSince, over all players together.
inline constexpr SharedSql kPointsEarnedSince{
    "SELECT COALESCE(SUM(amount), 0) FROM ledger WHERE created_at >= ? AND kind = 'score' AND "
    "amount > 0"};
inline constexpr SharedSql kFindOperator{
    "SELECT id, email, password_hash, revoked FROM operators WHERE email = ?"};
// The join refuses the session of a revoked operator by itself, even if the session's row is still
// there.
inline constexpr SharedSql kFindOperatorSession{
    "SELECT s.token_hash, s.operator_id, s.csrf_token, s.created_at, s.last_seen_at, o.email "
    "FROM operator_sessions AS s JOIN operators AS o ON o.id = s.operator_id WHERE s.token_hash "
    "= ? AND o.revoked = 0"};
inline constexpr SharedSql kAuditTrail{
    "SELECT id, operator_email, action, detail, client_address, created_at FROM audit_log ORDER "
    "BY id DESC LIMIT ? OFFSET ?"};
// Naming email as the conflict target needs a unique key on that column; a duplicate then affects
// 0 rows instead of failing.
inline constexpr SharedSql kAddOperator{
    "INSERT INTO operators (email, password_hash, revoked, created_at) VALUES (?, ?, 0, ?) ON "
    "CONFLICT (email) DO NOTHING"};
inline constexpr SharedSql kRevokeOperator{"UPDATE operators SET revoked = 1 WHERE email = ?"};
// Sessions hold the operator's id, not the email, hence the inner lookup. An unknown email deletes
// nothing.
inline constexpr SharedSql kEndSessionsOfOperator{
    "DELETE FROM operator_sessions WHERE operator_id IN (SELECT id FROM operators WHERE email = "
    "?)"};
inline constexpr SharedSql kAddOperatorSession{
    "INSERT INTO operator_sessions (token_hash, operator_id, csrf_token, created_at, "
    "last_seen_at) VALUES (?, ?, ?, ?, ?)"};
// The time comes before the hash, the reverse of how TouchOperatorSession takes them.
inline constexpr SharedSql kTouchOperatorSession{
    "UPDATE operator_sessions SET last_seen_at = ? WHERE token_hash = ?"};
inline constexpr SharedSql kEndOperatorSession{
    "DELETE FROM operator_sessions WHERE token_hash = ?"};

// The rows of a fresh database: the currencies a withdrawal may be paid in,
// and the referral reward.
inline constexpr std::string_view kSeedRows =
    R"sql(INSERT INTO currencies (symbol, name, decimals, denominator, image_url, rate, is_active) VALUES
  ('BTC', 'Bitcoin', 8, 100000000, '', 43000, 1),
  ('ETH', 'Ethereum', 18, 1000000000000000000, '', 2300, 1),
  ('BNB', 'BNB', 18, 1000000000000000000, '', 310, 1);
INSERT INTO settings (name, value) VALUES ('referral_reward', '1000');
)sql";

}  // namespace sql

}  // namespace citydrive::server
