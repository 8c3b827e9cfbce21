#include "Database.h"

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

Database::Database(std::filesystem::path file) : file_(std::move(file)) { Migrate(); }

Database::~Database() = default;

void Database::Migrate() {
    Write([](SqliteConnection& db) {
        auto version = db.Prepare("PRAGMA user_version");
        version.Step();
        const auto current = static_cast<std::size_t>(version.Int(0));
        const std::size_t latest = std::size(kMigrations);
        if (current > latest) {
            throw SqliteError("database schema " + std::to_string(current) +
                              " is newer than this server");
        }
        for (std::size_t step = current; step < latest; ++step) {
            db.Exec(kMigrations[step]);
        }
        // user_version takes no bound value; the number is ours, not input.
        db.Exec("PRAGMA user_version=" + std::to_string(latest));
    });
}

}  // namespace citydrive::server
