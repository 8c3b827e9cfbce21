/*
 * Carries out the operator's work directly on the database: accounts, points, events, currencies,
 * withdrawals, messages and backups. A change tests its plain arguments first, then does its
 * lookups and writes together in one database_->Write callback, so the checks see the same
 * connection as the writes they guard. Users are named by e-mail and resolved with UserId inside
 * that callback. What the operator got wrong is refused with std::invalid_argument and a readable
 * text, and timestamps come from clock_ in milliseconds. Notify and CompleteWithdrawal hand their
 * new message ids to push_ only after Write has returned.
 */
#include "Admin.h"

#include <filesystem>
#include <stdexcept>

#include "AccountRules.h"
#include "Accounts.h"
#include "Inbox.h"
#include "Ledger.h"
#include "Payout.h"
#include "ServerContext.h"

namespace citydrive::server {

// An empty clock is replaced by the system clock here, so the methods can call clock_() without
// testing it.
Admin::Admin(std::shared_ptr<Database> database, PasswordHasher::Cost cost, ServerClock clock)
    : database_(std::move(database)),
      hasher_(cost),
      clock_(clock ? std::move(clock)
                   : ServerClock([] { return std::chrono::system_clock::now(); })) {}

namespace {
// Shared by CreateUser and SetPassword so both hold to one rule. It runs before the hashing, so a
// refused password costs neither a hash nor a write.
void CheckPassword(const std::string& password) {
    if (!AccountRules::IsStrongPassword(password)) {
        throw std::invalid_argument(
            "the password must have at least 8 characters with an upper-case letter, a lower-case "
            "letter, a digit and a special character");
    }
}
}  // namespace

// Throws instead of returning a special value, so callers can bind the result straight into a
// statement. It takes the caller's connection to keep the lookup in the same callback as the work
// that uses the id. The address is bound as given, without trimming or changing case.
std::int64_t Admin::UserId(SqliteConnection& db, const std::string& email) {
    auto row = db.Prepare("SELECT id FROM users WHERE email = ?");
    row.Bind(1, email);
    if (!row.Step()) {
        throw std::invalid_argument("no user with e-mail " + email);
    }
    return row.Int(0);
}

std::int64_t Admin::CreateUser(const std::string& email, const std::string& password,
                               const std::string& referralCode) {
    if (!AccountRules::IsEmail(email)) {
        throw std::invalid_argument("not an e-mail address: " + email);
    }
    CheckPassword(password);
    // Password hashing is slow on purpose, so it is finished before Write starts and does not
    // lengthen the transaction.
    const std::string hash = hasher_.Hash(password);
    return database_->Write([&](SqliteConnection& db) {
        // Asked in the same callback as the insert, and before it, so a duplicate is refused with
        // a message that names the address.
        auto existing = db.Prepare("SELECT 1 FROM users WHERE email = ?");
        existing.Bind(1, email);
        if (existing.Step()) {
            throw std::invalid_argument("already registered: " + email);
        }
        // Stays empty when no code was given. A code that matches nobody is an error, so a
        // mistyped one does not quietly create a user without a referrer.
        std::optional<std::int64_t> referrer;
        if (!referralCode.empty()) {
            auto row = db.Prepare("SELECT id FROM users WHERE referral_code = ?");
            row.Bind(1, referralCode);
            if (!row.Step()) {
                throw std::invalid_argument("no user with referral code " + referralCode);
            }
            referrer = row.Int(0);
        }
        return Accounts::CreateUser(db, email, hash, "", referrer, ToMillis(clock_()));
    });
}

// The new hash and the step of login_version are set by one UPDATE, so neither is ever stored
// without the other. RevokeLogins makes the same step but leaves the password alone.
void Admin::SetPassword(const std::string& email, const std::string& password) {
    CheckPassword(password);
    const std::string hash = hasher_.Hash(password);
    database_->Write([&](SqliteConnection& db) {
        db.Prepare(
              "UPDATE users SET password_hash = ?, login_version = login_version + 1 WHERE id = ?")
            .Bind(1, hash)
            .Bind(2, UserId(db, email))
            .Run();
    });
}

void Admin::RevokeLogins(const std::string& email) {
    database_->Write([&](SqliteConnection& db) {
        // An UPDATE that matches no row succeeds silently. UserId is what turns an unknown e-mail
        // into an error, and it throws while the values are being bound, before Run.
        db.Prepare("UPDATE users SET login_version = login_version + 1 WHERE id = ?")
            .Bind(1, UserId(db, email))
            .Run();
    });
}

std::int64_t Admin::Grant(const std::string& email, std::int64_t points, const std::string& note) {
    return database_->Write([&](SqliteConnection& db) {
        const std::int64_t userId = UserId(db, email);
        // The amount is stored as given, so -50 makes a row that lowers the ledger sum by 50. The
        // kind matters too: VerifyTotals counts only 'score' rows as earned, so a grant belongs to
        // the balance but not to the earned total.
        db.Prepare(
              "INSERT INTO ledger (user_id, amount, kind, label, game_id, created_at) "
              "VALUES (?, ?, 'grant', ?, ?, ?)")
            .Bind(1, userId)
            .Bind(2, points)
            .Bind(3, note.empty() ? std::string("granted by the operator") : note)
            .Bind(4, static_cast<std::int64_t>(ServerContext::kGameId))
            .Bind(5, ToMillis(clock_()))
            .Run();
        // Read in the same callback, after the insert, so the returned balance is the one that
        // follows the grant.
        return Ledger::Balance(db, userId);
    });
}

std::int64_t Admin::Balance(const std::string& email) {
    return database_->Read(
        [&](SqliteConnection& db) { return Ledger::Balance(db, UserId(db, email)); });
}

std::int64_t Admin::CreateEvent(const EventDefinition& definition) {
    if (definition.name.empty()) {
        throw std::invalid_argument("an event needs a name");
    }
    // Equal times are refused as well: start 1000 with end 1000 throws, while end 1001 passes.
    if (definition.endMs <= definition.startMs) {
        throw std::invalid_argument("an event must end after it starts");
    }
    return database_->Write([&](SqliteConnection& db) {
        // Read once, so created_at and updated_at of a new event are equal.
        const std::int64_t now = ToMillis(clock_());
        db.Prepare(
              "INSERT INTO events (name, description, start_at, end_at, is_active, total_winners, "
              "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
            .Bind(1, definition.name)
            .Bind(2, definition.description)
            .Bind(3, definition.startMs)
            .Bind(4, definition.endMs)
            .Bind(5, static_cast<std::int64_t>(definition.active ? 1 : 0))
            .Bind(6, static_cast<std::int64_t>(definition.totalWinners))
            .Bind(7, now)
            .Bind(8, now)
            .Run();
        // Must be asked on this connection before any further insert, which would replace the
        // remembered id.
        return db.LastInsertId();
    });
}

void Admin::AddWinner(std::int64_t eventId, const std::string& email, std::int64_t score,
                      double usdAmount) {
    database_->Write([&](SqliteConnection& db) {
        // Turns a wrong event id into a clear refusal before anything is inserted. The user gets
        // the same treatment from UserId below.
        auto event = db.Prepare("SELECT 1 FROM events WHERE id = ?");
        event.Bind(1, eventId);
        if (!event.Step()) {
            throw std::invalid_argument("no event " + std::to_string(eventId));
        }
        db.Prepare("INSERT INTO winners (event_id, user_id, score, usd_amount) VALUES (?, ?, ?, ?)")
            .Bind(1, eventId)
            .Bind(2, UserId(db, email))
            .Bind(3, score)
            .Bind(4, usdAmount)
            .Run();
    });
}

// An empty e-mail means every user. Returns the number of messages created, which is 0 when there
// are no users to write to.
int Admin::Notify(const std::string& email, const std::string& subject,
                  const std::string& message) {
    if (subject.empty()) {
        throw std::invalid_argument("a notification needs a subject");
    }
    // Lives outside the callback because the ids are needed after Write has returned.
    std::vector<std::int64_t> created;
    database_->Write([&](SqliteConnection& db) {
        const std::int64_t now = ToMillis(clock_());
        // Starts the list afresh, so ids would not pile up if the callback were run more than
        // once.
        created.clear();
        if (!email.empty()) {
            created.push_back(Inbox::Add(db, UserId(db, email), subject, message, now));
            // Leaves only the callback, not Notify: the single message is still relayed and
            // counted below.
            return;
        }
        // The ids are collected in full before the first Inbox::Add, so the query is no longer
        // being stepped while the same connection writes.
        std::vector<std::int64_t> ids;
        auto rows = db.Prepare("SELECT id FROM users ORDER BY id");
        while (rows.Step()) {
            ids.push_back(rows.Int(0));
        }
        for (const auto id : ids) {
            created.push_back(Inbox::Add(db, id, subject, message, now));
        }
    });
    // Comes after Write, so an exception in the callback means nothing is pushed for messages that
    // were not stored.
    push_.Relay(*database_, created);
    return static_cast<int>(created.size());
}

void Admin::SetRate(const std::string& symbol, double rate) {
    // Written as a negation on purpose: comparisons with NaN are false, so !(rate > 0) refuses
    // NaN, which rate <= 0 would let through.
    if (!(rate > 0)) {
        throw std::invalid_argument("a rate must be above 0");
    }
    database_->Write([&](SqliteConnection& db) {
        db.Prepare("UPDATE currencies SET rate = ?, version = version + 1 WHERE symbol = ?")
            .Bind(1, rate)
            .Bind(2, symbol)
            .Run();
        // SQLite counts the rows an UPDATE matched, even when the new value equals the old one.
        // Zero therefore means the symbol is unknown, not that the rate was the same.
        if (db.Changes() == 0) {
            throw std::invalid_argument("no currency " + symbol);
        }
    });
}

void Admin::AddCurrency(const std::string& symbol, const std::string& name, std::int32_t decimals,
                        double denominator, const std::string& imageUrl, double rate) {
    // One message answers for all four checks, negative decimals included. Zero decimals are
    // accepted, and NaN fails both negated comparisons.
    if (symbol.empty() || !(rate > 0) || !(denominator > 0) || decimals < 0) {
        throw std::invalid_argument("a currency needs a symbol, a rate and a denominator above 0");
    }
    database_->Write([&](SqliteConnection& db) {
        db.Prepare(
              "INSERT INTO currencies (symbol, name, decimals, denominator, image_url, rate, "
              "is_active) VALUES (?, ?, ?, ?, ?, ?, 1) ON CONFLICT(symbol) DO NOTHING")
            .Bind(1, symbol)
            .Bind(2, name)
            .Bind(3, static_cast<std::int64_t>(decimals))
            .Bind(4, denominator)
            .Bind(5, imageUrl)
            .Bind(6, rate)
            .Run();
        // With DO NOTHING a taken symbol leaves the existing row untouched and raises no SQL
        // error, so the zero count is the only sign of a duplicate. Changing an existing rate is
        // the job of SetRate.
        if (db.Changes() == 0) {
            throw std::invalid_argument("currency already exists: " + symbol);
        }
    });
}

// The row stays in place, so ListCurrencies still shows a switched-off currency. Setting the state
// it already has succeeds and still raises version.
void Admin::SetCurrencyActive(const std::string& symbol, bool active) {
    database_->Write([&](SqliteConnection& db) {
        db.Prepare("UPDATE currencies SET is_active = ?, version = version + 1 WHERE symbol = ?")
            .Bind(1, static_cast<std::int64_t>(active ? 1 : 0))
            .Bind(2, symbol)
            .Run();
        if (db.Changes() == 0) {
            throw std::invalid_argument("no currency " + symbol);
        }
    });
}

void Admin::CompleteWithdrawal(std::int64_t withdrawalId, const std::string& txHash) {
    if (txHash.empty()) {
        throw std::invalid_argument("a completed withdrawal needs its transfer hash");
    }
    const std::int64_t notification = database_->Write([&](SqliteConnection& db) {
        const std::int64_t now = ToMillis(clock_());
        // The status test inside the UPDATE is what lets a withdrawal be settled only once. A
        // second call, or a call after CancelWithdrawal, matches no row and ends in the refusal
        // below, which also covers an unknown id.
        db.Prepare(
              "UPDATE withdrawals SET status = 'completed', tx_hash = ?, updated_at = ?, "
              "version = version + 1 WHERE id = ? AND status = 'pending'")
            .Bind(1, txHash)
            .Bind(2, now)
            .Bind(3, withdrawalId)
            .Run();
        if (db.Changes() == 0) {
            throw std::invalid_argument("no pending withdrawal " + std::to_string(withdrawalId));
        }
        auto row = db.Prepare("SELECT user_id, amount_orb, symbol FROM withdrawals WHERE id = ?");
        row.Bind(1, withdrawalId);
        // The result needs no check: the UPDATE above has just matched this row in the same
        // callback.
        row.Step();
        // With an amount of 500 and the symbol ABC the user reads "500 ORB paid out in ABC.". The
        // returned message id leaves through Write for the relay below.
        return Inbox::Add(db, row.Int(0), "Withdrawal completed",
                          std::to_string(row.Int(1)) + " ORB paid out in " + row.Text(2) + ".",
                          now);
    });
    push_.Relay(*database_, {notification});
}

// Marks the withdrawal cancelled, books its points back and returns the balance after the refund.
// The three writes share one callback, because a cancelled row without its refund could not be
// cancelled again to make up for it.
std::int64_t Admin::CancelWithdrawal(std::int64_t withdrawalId) {
    return database_->Write([&](SqliteConnection& db) {
        const std::int64_t now = ToMillis(clock_());
        db.Prepare(
              "UPDATE withdrawals SET status = 'cancelled', updated_at = ?, version = version + 1 "
              "WHERE id = ? AND status = 'pending'")
            .Bind(1, now)
            .Bind(2, withdrawalId)
            .Run();
        // Stops before the refund is booked, so calling twice for one id cannot give the points
        // back twice.
        if (db.Changes() == 0) {
            throw std::invalid_argument("no pending withdrawal " + std::to_string(withdrawalId));
        }
        auto row = db.Prepare("SELECT user_id, amount_orb, symbol FROM withdrawals WHERE id = ?");
        row.Bind(1, withdrawalId);
        row.Step();
        const std::int64_t userId = row.Int(0);
        const std::int64_t points = row.Int(1);
        // The refund is a new ledger row and leaves earlier rows as they are. Its kind keeps it
        // out of the earned total that VerifyTotals computes.
        db.Prepare(
              "INSERT INTO ledger (user_id, amount, kind, label, game_id, created_at) "
              "VALUES (?, ?, 'refund', ?, ?, ?)")
            .Bind(1, userId)
            .Bind(2, points)
            .Bind(3, "withdrawal " + std::to_string(withdrawalId) + " cancelled")
            .Bind(4, static_cast<std::int64_t>(ServerContext::kGameId))
            .Bind(5, now)
            .Run();
        Inbox::Add(db, userId, "Withdrawal cancelled",
                   std::to_string(points) + " ORB are back in your balance.", now);
        return Ledger::Balance(db, userId);
    });
}

// Zero is allowed. The setting is one row per name: the first call inserts it, later ones
// overwrite it, where excluded.value is the value the insert tried to store. It is bound as text,
// so 25 is stored as "25".
void Admin::SetReferralReward(std::int64_t points) {
    if (points < 0) {
        throw std::invalid_argument("a referral reward cannot be negative");
    }
    database_->Write([&](SqliteConnection& db) {
        db.Prepare(
              "INSERT INTO settings (name, value) VALUES ('referral_reward', ?) "
              "ON CONFLICT(name) DO UPDATE SET value = excluded.value")
            .Bind(1, std::to_string(points))
            .Run();
    });
}

std::vector<Admin::UserSummary> Admin::ListUsers() {
    return database_->Read([](SqliteConnection& db) {
        std::vector<UserSummary> users;
        // This is the balance kept in the users row, not a sum over the ledger; VerifyTotals
        // compares the two.
        auto rows = db.Prepare("SELECT id, email, balance, referral_code FROM users ORDER BY id");
        while (rows.Step()) {
            users.push_back({rows.Int(0), rows.Text(1), rows.Int(2), rows.Text(3)});
        }
        return users;
    });
}

std::vector<Admin::WithdrawalSummary> Admin::ListWithdrawals() {
    return database_->Read([](SqliteConnection& db) {
        std::vector<WithdrawalSummary> list;
        // The inner join leaves out a withdrawal whose user row does not exist.
        auto rows = db.Prepare(
            "SELECT w.id, u.email, w.amount_orb, w.payout_units, w.symbol, w.payout_decimals, "
            "w.address, w.status FROM withdrawals AS w JOIN users AS u ON u.id = w.user_id "
            "ORDER BY w.id");
        while (rows.Step()) {
            // The decimals come from the withdrawal's own row, not from currencies, so a later
            // change to the currency does not alter how an old payout is shown. The raw units are
            // returned beside the converted amount.
            const auto decimals = static_cast<std::int32_t>(rows.Int(5));
            list.push_back({rows.Int(0), rows.Text(1), rows.Int(2), rows.Int(3),
                            Payout::Amount(rows.Int(3), decimals), rows.Text(4), decimals,
                            rows.Text(6), rows.Text(7)});
        }
        return list;
    });
}

std::vector<Admin::EventSummary> Admin::ListEvents() {
    return database_->Read([](SqliteConnection& db) {
        std::vector<EventSummary> list;
        // total_winners is the number set when the event was created, while the subquery counts
        // the winners entered so far, giving 0 for an event without any. The id settles the order
        // of events that start together.
        auto rows = db.Prepare(
            "SELECT e.id, e.name, e.start_at, e.end_at, e.is_active, e.total_winners, "
            "(SELECT COUNT(*) FROM winners AS w WHERE w.event_id = e.id) FROM events AS e "
            "ORDER BY e.start_at DESC, e.id DESC");
        while (rows.Step()) {
            list.push_back({rows.Int(0), rows.Text(1), rows.Int(2), rows.Int(3), rows.Int(4) != 0,
                            static_cast<std::int32_t>(rows.Int(5)), static_cast<int>(rows.Int(6))});
        }
        return list;
    });
}

std::vector<Admin::CurrencySummary> Admin::ListCurrencies() {
    return database_->Read([](SqliteConnection& db) {
        std::vector<CurrencySummary> list;
        auto rows = db.Prepare(
            "SELECT symbol, name, rate, decimals, denominator, is_active FROM currencies ORDER BY "
            "id");
        while (rows.Step()) {
            list.push_back({rows.Text(0), rows.Text(1), rows.Real(2), static_cast<int>(rows.Int(3)),
                            rows.Real(4), rows.Int(5) != 0});
        }
        return list;
    });
}

// Compares the totals kept in users with those computed from the ledger and reports each one that
// differs; an empty list means they agree. It only reads and corrects nothing.
std::vector<Admin::TotalDifference> Admin::VerifyTotals() {
    return database_->Read([](SqliteConnection& db) {
        std::vector<TotalDifference> differences;
        // One statement, so one snapshot: the sums and the kept totals are of
        // the same moment even while the server writes.
        auto rows = db.Prepare(
            "SELECT u.id, u.email, u.balance, COALESCE(l.balance, 0), u.earned, COALESCE(l.earned, "
            "0) "
            "FROM users AS u LEFT JOIN (SELECT user_id, SUM(amount) AS balance, "
            "SUM(CASE WHEN kind = 'score' AND amount > 0 THEN amount ELSE 0 END) AS earned "
            "FROM ledger GROUP BY user_id) AS l ON l.user_id = u.id "
            "WHERE u.balance <> COALESCE(l.balance, 0) OR u.earned <> COALESCE(l.earned, 0) "
            "ORDER BY u.id");
        // For example, rows of score +100, grant +50 and score -30 give a balance of 120 but
        // earned 100, since only positive scores count. A user without ledger rows is compared
        // with 0.
        while (rows.Step()) {
            // The query lets a user through when either total differs, so each is tested again
            // here. One user can yield two entries, with the kept value before the computed one.
            if (rows.Int(2) != rows.Int(3)) {
                differences.push_back(
                    {rows.Int(0), rows.Text(1), "balance", rows.Int(2), rows.Int(3)});
            }
            if (rows.Int(4) != rows.Int(5)) {
                differences.push_back(
                    {rows.Int(0), rows.Text(1), "earned", rows.Int(4), rows.Int(5)});
            }
        }
        return differences;
    });
}

std::int64_t Admin::CountUsers() {
    return database_->Read([](SqliteConnection& db) {
        auto row = db.Prepare("SELECT COUNT(*) FROM users");
        // COUNT(*) without GROUP BY gives exactly one row, even for an empty table, so the result
        // of Step is not tested.
        row.Step();
        return row.Int(0);
    });
}

void Admin::Backup(const std::string& target) {
    // An existing target is refused, so an earlier backup is not overwritten by repeating a
    // command.
    if (std::filesystem::exists(target)) {
        throw std::invalid_argument(target + " exists already");
    }
    database_->Backup(target);
}

}  // namespace citydrive::server
