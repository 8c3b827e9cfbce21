#include "Database.h"

#include <algorithm>
#include <string>

#include "SqliteError.h"

namespace citydrive::server {

namespace {

// Each entry moves the schema one version up; entries are never edited once
// released, new ones are appended.
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT,
  google_sub TEXT,
  referral_code TEXT NOT NULL UNIQUE,
  referred_by INTEGER REFERENCES users(id),
  created_at INTEGER NOT NULL
);
CREATE TABLE ledger (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  amount INTEGER NOT NULL,
  kind TEXT NOT NULL,
  label TEXT NOT NULL,
  game_id INTEGER NOT NULL,
  signature TEXT UNIQUE,
  related_user_id INTEGER REFERENCES users(id),
  created_at INTEGER NOT NULL
);
CREATE INDEX ledger_by_user ON ledger(user_id, kind);
CREATE TABLE currencies (
  id INTEGER PRIMARY KEY,
  symbol TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  decimals INTEGER NOT NULL,
  denominator REAL NOT NULL,
  image_url TEXT NOT NULL,
  rate REAL NOT NULL,
  is_active INTEGER NOT NULL,
  version INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE withdrawals (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  ledger_id INTEGER NOT NULL REFERENCES ledger(id),
  amount_orb INTEGER NOT NULL,
  amount REAL NOT NULL,
  address TEXT NOT NULL,
  symbol TEXT NOT NULL,
  market TEXT NOT NULL,
  status TEXT NOT NULL,
  tx_hash TEXT NOT NULL DEFAULT '',
  game_id INTEGER NOT NULL,
  version INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX withdrawals_by_user ON withdrawals(user_id);
CREATE TABLE events (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT NOT NULL,
  start_at INTEGER NOT NULL,
  end_at INTEGER NOT NULL,
  is_active INTEGER NOT NULL,
  total_winners INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE winners (
  id INTEGER PRIMARY KEY,
  event_id INTEGER NOT NULL REFERENCES events(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  score INTEGER NOT NULL,
  usd_amount REAL NOT NULL
);
CREATE TABLE notifications (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  subject TEXT NOT NULL,
  message TEXT NOT NULL,
  is_read INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX notifications_by_user ON notifications(user_id);
CREATE TABLE push_tokens (
  user_id INTEGER PRIMARY KEY REFERENCES users(id),
  fcm_token TEXT NOT NULL,
  game_id INTEGER NOT NULL,
  enabled INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE password_resets (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  token_hash TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE settings (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
INSERT INTO currencies (symbol, name, decimals, denominator, image_url, rate, is_active) VALUES
  ('BTC', 'Bitcoin', 8, 100000000, '', 43000, 1),
  ('ETH', 'Ethereum', 18, 1000000000000000000, '', 2300, 1),
  ('BNB', 'BNB', 18, 1000000000000000000, '', 310, 1);
INSERT INTO settings (name, value) VALUES ('referral_reward', '1000');
)sql",
    // User ids are never reused (AUTOINCREMENT), so a token of a deleted
    // player cannot name a later one; a login version lets the operator end
    // a player's logins; a referral reward waits for the invited player's
    // play; replays are keyed by player and signature, kept for the replay
    // window only.
    R"sql(
CREATE TABLE users_with_lasting_ids (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT,
  google_sub TEXT,
  referral_code TEXT NOT NULL UNIQUE,
  referred_by INTEGER REFERENCES users(id),
  created_at INTEGER NOT NULL,
  login_version INTEGER NOT NULL DEFAULT 0,
  referral_paid_at INTEGER
);
INSERT INTO users_with_lasting_ids (id, email, password_hash, google_sub, referral_code,
                                    referred_by, created_at, referral_paid_at)
  SELECT id, email, password_hash, google_sub, referral_code, referred_by, created_at,
         CASE WHEN referred_by IS NULL THEN NULL ELSE created_at END
  FROM users;
DROP TABLE users;
ALTER TABLE users_with_lasting_ids RENAME TO users;
CREATE TABLE signed_bodies (
  user_id INTEGER NOT NULL REFERENCES users(id),
  signature TEXT NOT NULL,
  signed_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, signature)
) WITHOUT ROWID;
CREATE INDEX signed_bodies_by_time ON signed_bodies(signed_at);
INSERT INTO signed_bodies (user_id, signature, signed_at)
  SELECT user_id, signature, created_at FROM ledger WHERE signature IS NOT NULL;
CREATE INDEX ledger_by_time ON ledger(user_id, created_at);
CREATE INDEX ledger_referrals_by_time ON ledger(kind, user_id, created_at);
)sql",
    // Payouts in the currency's smallest unit, as integers; earlier rows are
    // converted from their floating amount, rounded to the nearest unit.
    R"sql(
ALTER TABLE withdrawals ADD COLUMN payout_units INTEGER NOT NULL DEFAULT 0;
ALTER TABLE withdrawals ADD COLUMN payout_decimals INTEGER NOT NULL DEFAULT 0;
UPDATE withdrawals SET payout_decimals =
  COALESCE((SELECT decimals FROM currencies WHERE currencies.symbol = withdrawals.symbol), 0);
WITH RECURSIVE powers(n, p) AS (SELECT 0, 1 UNION ALL SELECT n + 1, p * 10 FROM powers WHERE n < 18)
UPDATE withdrawals SET payout_units =
  CAST(ROUND(amount * (SELECT p FROM powers WHERE n = withdrawals.payout_decimals)) AS INTEGER);
ALTER TABLE withdrawals DROP COLUMN amount;
)sql",
};

}  // namespace

Database::Lease::Lease(Database& owner) : owner(owner) {
    {
        std::lock_guard lock(owner.mutex_);
        if (!owner.idle_.empty()) {
            connection = std::move(owner.idle_.back());
            owner.idle_.pop_back();
        }
    }
    if (!connection) {
        connection = std::make_unique<SqliteConnection>(owner.file_);
    }
}

Database::Lease::~Lease() {
    std::lock_guard lock(owner.mutex_);
    owner.idle_.push_back(std::move(connection));
}

Database::Database(std::filesystem::path file) : file_(std::move(file)) { Migrate(std::size(kMigrations)); }

Database::Database(std::filesystem::path file, std::size_t schemaVersion) : file_(std::move(file)) {
    Migrate(std::min(schemaVersion, std::size(kMigrations)));
}

Database::~Database() = default;

// careful: a migration may rebuild a table that others reference, which
// SQLite allows only with foreign keys off, and they cannot be switched
// inside a transaction; so they are off around it and checked before commit.
void Database::Migrate(std::size_t upTo) {
    Lease lease(*this);
    SqliteConnection& db = *lease.connection;
    db.Exec("PRAGMA foreign_keys=OFF");
    db.Exec("BEGIN IMMEDIATE");
    try {
        // careful: DROP TABLE fails while any statement is still open, so the
        // version is read in a statement of its own that is finished here.
        const auto current = [&] {
            auto version = db.Prepare("PRAGMA user_version");
            version.Step();
            return static_cast<std::size_t>(version.Int(0));
        }();
        if (current > std::size(kMigrations)) {
            throw SqliteError("database schema " + std::to_string(current) +
                              " is newer than this server");
        }
        const std::size_t latest = std::max(current, upTo);
        for (std::size_t step = current; step < latest; ++step) {
            db.Exec(kMigrations[step]);
        }
        // user_version takes no bound value; the number is ours, not input.
        db.Exec("PRAGMA user_version=" + std::to_string(latest));
        {
            auto broken = db.Prepare("PRAGMA foreign_key_check");
            if (broken.Step()) {
                throw SqliteError("the migrated database breaks a reference in " + broken.Text(0));
            }
        }
        db.Exec("COMMIT");
    } catch (...) {
        try {
            db.Exec("ROLLBACK");
        } catch (...) {
            // The failed statement may already have ended the transaction.
        }
        db.Exec("PRAGMA foreign_keys=ON");
        throw;
    }
    db.Exec("PRAGMA foreign_keys=ON");
}

}  // namespace citydrive::server
