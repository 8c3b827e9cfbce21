#include "storage/SqliteStore.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/base/Log.h"
#include "storage/SharedSql.h"
#include "storage/SqliteError.h"
#include "storage/SqliteQueries.h"

namespace citydrive::server {

namespace {

// The objects that no migration changed after making them, in the words
// of the migration that made them: the migrations and the schema of a new
// file share them. As parts of released migrations they are never edited.
const std::string kLedgerTable = R"sql(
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
)sql";
const std::string kCurrenciesTable = R"sql(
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
)sql";
const std::string kPlayerTables = R"sql(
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
)sql";
const std::string kSignedBodiesTable = R"sql(
CREATE TABLE signed_bodies (
  user_id INTEGER NOT NULL REFERENCES users(id),
  signature TEXT NOT NULL,
  signed_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, signature)
) WITHOUT ROWID;
CREATE INDEX signed_bodies_by_time ON signed_bodies(signed_at);
)sql";
const std::string kLedgerTriggers = R"sql(
CREATE TRIGGER ledger_keeps_totals AFTER INSERT ON ledger BEGIN
  UPDATE users SET
    balance = balance + NEW.amount,
    earned = earned + CASE WHEN NEW.kind = 'score' AND NEW.amount > 0 THEN NEW.amount ELSE 0 END
  WHERE id = NEW.user_id;
END;
CREATE TRIGGER ledger_rows_stay BEFORE UPDATE ON ledger BEGIN
  SELECT RAISE(ABORT, 'ledger rows are never changed');
END;
CREATE TRIGGER ledger_rows_are_kept BEFORE DELETE ON ledger BEGIN
  SELECT RAISE(ABORT, 'ledger rows are never deleted');
END;
)sql";
const std::string kConsoleTables = R"sql(
CREATE TABLE operators (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE operator_sessions (
  token_hash TEXT NOT NULL PRIMARY KEY,
  operator_id INTEGER NOT NULL REFERENCES operators(id),
  csrf_token TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  last_seen_at INTEGER NOT NULL
);
CREATE INDEX operator_sessions_by_operator ON operator_sessions(operator_id);
CREATE TABLE audit_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  operator_email TEXT NOT NULL,
  action TEXT NOT NULL,
  detail TEXT NOT NULL,
  client_address TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TRIGGER audit_rows_stay BEFORE UPDATE ON audit_log BEGIN
  SELECT RAISE(ABORT, 'audit rows are never changed');
END;
CREATE TRIGGER audit_rows_are_kept BEFORE DELETE ON audit_log BEGIN
  SELECT RAISE(ABORT, 'audit rows are never deleted');
END;
)sql";

// Each entry moves the schema one version up; entries are never edited once
// released, new ones are appended.
const std::string kMigrations[] = {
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
)sql" + kLedgerTable +
        R"sql(
CREATE INDEX ledger_by_user ON ledger(user_id, kind);
)sql" + kCurrenciesTable +
        R"sql(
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
)sql" + kPlayerTables +
        std::string(sql::kSeedRows),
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
)sql" + kSignedBodiesTable +
        R"sql(
INSERT INTO signed_bodies (user_id, signature, signed_at)
  SELECT user_id, signature, created_at FROM ledger WHERE signature IS NOT NULL;
CREATE INDEX ledger_by_time ON ledger(user_id, created_at);
CREATE INDEX ledger_referrals_by_time ON ledger(kind, user_id, created_at);
)sql",
    // Each player's balance and points earned in play are kept beside the
    // player, so that a balance and the ranking cost the same at any size of
    // the ledger; the triggers keep them in the transaction of every ledger
    // row, whoever writes it, and the ledger stays append-only so that no
    // change can pass them by. `admin verify` recomputes both from the ledger.
    R"sql(
ALTER TABLE users ADD COLUMN balance INTEGER NOT NULL DEFAULT 0;
ALTER TABLE users ADD COLUMN earned INTEGER NOT NULL DEFAULT 0;
UPDATE users SET
  balance = COALESCE((SELECT SUM(amount) FROM ledger WHERE user_id = users.id), 0),
  earned = COALESCE((SELECT SUM(amount) FROM ledger
                     WHERE user_id = users.id AND kind = 'score' AND amount > 0), 0);
)sql" + kLedgerTriggers +
        R"sql(
-- The e-mail rides along, so the top of the board is read from the index alone.
CREATE INDEX users_by_earned ON users(earned DESC, id, email);
CREATE INDEX users_by_referrer ON users(referred_by);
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
    // What every score post writes and reads, trimmed. A level post sums
    // the player's level points of the day: the index by time now holds the
    // kind and the amount, so that sum is read from it alone, not from one
    // ledger row per post. The referral index holds referral rows only, so a
    // score row no longer writes to it. The index by player and kind went:
    // the referral queries name theirs, and the index by time serves the
    // player's rows (the totals check, the references to a player).
    R"sql(
DROP INDEX ledger_by_user;
DROP INDEX ledger_by_time;
CREATE INDEX ledger_by_time ON ledger(user_id, created_at, kind, amount);
DROP INDEX ledger_referrals_by_time;
CREATE INDEX ledger_referrals_by_time ON ledger(user_id, created_at, kind) WHERE kind = 'referral';
)sql",
    // The operator console: operators apart from players, their sessions
    // (only a hash of each cookie is kept) and the trail of what they did,
    // which is never changed or removed.
    kConsoleTables,
    // The follow-ups of withdrawals (score 0) a player was credited with:
    // each keeps a signature, so they are taken only in proportion to the
    // player's withdrawals.
    R"sql(
ALTER TABLE users ADD COLUMN withdrawal_follow_ups INTEGER NOT NULL DEFAULT 0;
)sql",
};

// A new file is made at the last version at once: migrating it step by step
// costs SQLite a parse of the whole schema at every ALTER and rebuild. The
// objects come in the order the migrations leave them in sqlite_master, and
// a table a migration changed is written as the change left its text, so
// that a new file and a migrated one are alike; a test migrates step by step
// and compares the two. A new migration changes this schema too.
const std::string kLatestSchema = kLedgerTable + kCurrenciesTable + R"sql(
CREATE TABLE withdrawals (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  ledger_id INTEGER NOT NULL REFERENCES ledger(id),
  amount_orb INTEGER NOT NULL,
  address TEXT NOT NULL,
  symbol TEXT NOT NULL,
  market TEXT NOT NULL,
  status TEXT NOT NULL,
  tx_hash TEXT NOT NULL DEFAULT '',
  game_id INTEGER NOT NULL,
  version INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
, payout_units INTEGER NOT NULL DEFAULT 0, payout_decimals INTEGER NOT NULL DEFAULT 0);
CREATE INDEX withdrawals_by_user ON withdrawals(user_id);
)sql" + kPlayerTables + R"sql(
CREATE TABLE "users" (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT,
  google_sub TEXT,
  referral_code TEXT NOT NULL UNIQUE,
  referred_by INTEGER REFERENCES users(id),
  created_at INTEGER NOT NULL,
  login_version INTEGER NOT NULL DEFAULT 0,
  referral_paid_at INTEGER
, balance INTEGER NOT NULL DEFAULT 0, earned INTEGER NOT NULL DEFAULT 0, withdrawal_follow_ups INTEGER NOT NULL DEFAULT 0);
)sql" + kSignedBodiesTable + kLedgerTriggers +
                                  R"sql(
CREATE INDEX users_by_earned ON users(earned DESC, id, email);
CREATE INDEX users_by_referrer ON users(referred_by);
CREATE INDEX ledger_by_time ON ledger(user_id, created_at, kind, amount);
CREATE INDEX ledger_referrals_by_time ON ledger(user_id, created_at, kind) WHERE kind = 'referral';
)sql" + kConsoleTables + std::string(sql::kSeedRows) +
                                  // Left by the copy of the players into the
                                  // table whose ids are never reused.
                                  "INSERT INTO sqlite_sequence (name, seq) VALUES ('users', 0);\n";

std::string Quoted(const std::string& name) {
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

// Reads the first row of every table and index through its top page, a few
// pages a b-tree whatever the size of the file: a top page overwritten or
// cut off fails here. Damage deeper in is left to the whole-file check.
std::string TopPageProblems(SqliteConnection& db) {
    try {
        struct Tree {
            std::string type, name, table, sql;
        };
        std::vector<Tree> trees;
        {
            auto rows = db.Prepare(
                "SELECT type, name, tbl_name, COALESCE(sql, '') FROM sqlite_schema "
                "WHERE type IN ('table', 'index') AND rootpage > 0");
            while (rows.Step()) {
                trees.push_back({rows.Text(0), rows.Text(1), rows.Text(2), rows.Text(3)});
            }
        }
        for (const Tree& tree : trees) {
            std::string query;
            if (tree.type == "table") {
                query = "SELECT 1 FROM " + Quoted(tree.name) + " NOT INDEXED LIMIT 1";
            } else {
                // A partial index is used only under its own condition.
                const auto where = tree.sql.rfind(" WHERE ");
                query = "SELECT 1 FROM " + Quoted(tree.table) + " INDEXED BY " + Quoted(tree.name) +
                        (where == std::string::npos ? "" : tree.sql.substr(where)) + " LIMIT 1";
            }
            db.Prepare(query).Step();
        }
    } catch (const SqliteError& error) {
        return error.what();
    }
    return {};
}

}  // namespace

// One queued write; it lives on the stack of the request that waits for it.
struct SqliteStore::QueuedWrite {
    const std::function<void(SqliteConnection&)>& work;
    std::exception_ptr error;
    bool done = false;
    std::condition_variable finished;
    // Once told, a write tells these two of its commit in turn, so the
    // writer wakes one waiter a commit instead of every one, and is free for
    // the next commit sooner.
    std::array<QueuedWrite*, 2> tellNext{};

    // Under the write lock: the told write cannot return before it is
    // released, so it is still there to be notified.
    void Tell() {
        done = true;
        finished.notify_one();
    }
};

namespace {

// Leases held by this thread, so that a read inside a read never waits for
// a connection that only this thread could free.
thread_local int leasesHeld = 0;

}  // namespace

SqliteStore::Lease::Lease(SqliteStore& owner) : owner(owner) {
    {
        std::unique_lock lock(owner.mutex_);
        if (leasesHeld == 0) {
            owner.readerFreed_.wait(
                lock, [&] { return !owner.idle_.empty() || owner.readers_ < kMaxReaders; });
        }
        if (!owner.idle_.empty()) {
            connection = std::move(owner.idle_.back());
            owner.idle_.pop_back();
        } else {
            ++owner.readers_;
        }
    }
    if (!connection) {
        try {
            connection = std::make_unique<SqliteConnection>(owner.file_);
            // Every write goes through the writer, or it would escape the
            // group commit and its ordering.
            connection->Exec("PRAGMA query_only=ON");
        } catch (...) {
            {
                std::lock_guard lock(owner.mutex_);
                --owner.readers_;
            }
            owner.readerFreed_.notify_one();
            throw;
        }
    }
    ++leasesHeld;
}

SqliteStore::Lease::~Lease() {
    --leasesHeld;
    {
        std::lock_guard lock(owner.mutex_);
        owner.idle_.push_back(std::move(connection));
    }
    owner.readerFreed_.notify_one();
}

std::size_t SqliteStore::Readers() const {
    std::lock_guard lock(mutex_);
    return readers_;
}

SqliteStore::SqliteStore(std::filesystem::path file) : file_(std::move(file)) {
    Open(std::size(kMigrations));
}

SqliteStore::SqliteStore(std::filesystem::path file, std::size_t schemaVersion)
    : file_(std::move(file)) {
    Open(std::min(schemaVersion, std::size(kMigrations)));
}

SqliteStore::~SqliteStore() {
    {
        std::lock_guard lock(writeMutex_);
        stopping_ = true;
    }
    writeQueued_.notify_one();
    if (writerThread_.joinable()) {
        writerThread_.join();
    }
}

void SqliteStore::Open(std::size_t schemaVersion) {
    // The file holds password hashes: only its owner reads it. SQLite gives
    // its -wal and -shm files the mode of the database file.
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != EEXIST) {
        throw SqliteError("cannot create " + file_.string() + ": " + std::strerror(errno));
    } else if (struct stat status{};
               ::stat(file_.c_str(), &status) == 0 && (status.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        // Files of earlier versions were created readable by everyone; the
        // operator decides, as a chmod may break a deliberate group setup.
        Log().warn("{} is readable by group or others (chmod 600 it and its -wal and -shm files)",
                   file_.string());
    }
    try {
        writer_ = std::make_unique<SqliteConnection>(file_);
    } catch (const SqliteError& error) {
        const int primary = error.code() & 0xff;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
            throw SqliteError(file_.string() + " is damaged: " + error.what(), error.code());
        }
        throw;
    }
    // A damaged file is refused before anything is read from it or written
    // into it. The whole file is not read here: start-up would grow with the
    // data (about 3 s a GB); `admin verify` and `serve --check-at-start` do.
    if (const std::string problems = TopPageProblems(*writer_); !problems.empty()) {
        throw SqliteError(file_.string() + " is damaged: " + problems.substr(0, 500));
    }
    Migrate(schemaVersion);
    writerThread_ = std::thread([this] { WriterLoop(); });
}

std::string SqliteStore::WholeFileProblems(const std::filesystem::path& file) {
    std::string problems;
    try {
        SqliteConnection db(file);
        auto check = db.Prepare("PRAGMA quick_check");
        while (check.Step()) {
            const std::string line = check.Text(0);
            if (line == "ok") {
                break;
            }
            problems += (problems.empty() ? "" : "; ") + line;
        }
    } catch (const SqliteError& error) {
        // Damage can stop the check itself.
        problems = error.what();
    }
    return problems;
}

void SqliteStore::Submit(const std::function<void(SqliteConnection&)>& work) {
    if (std::this_thread::get_id() == writerThread_.get_id()) {
        throw std::logic_error("a database write was started inside another one");
    }
    QueuedWrite write{work, nullptr, false, {}};
    std::unique_lock lock(writeMutex_);
    queued_.push_back(&write);
    writeQueued_.notify_one();
    write.finished.wait(lock, [&] { return write.done; });
    for (QueuedWrite* next : write.tellNext) {
        if (next != nullptr) {
            next->Tell();
        }
    }
    if (write.error) {
        std::rethrow_exception(write.error);
    }
}

// The writes that queue while one commit syncs go into the next commit
// together, so under load one fsync covers many requests; a lone write is
// committed at once, without waiting for company.
void SqliteStore::WriterLoop() {
    // Named for the operator's thread listings and profiles.
    pthread_setname_np(pthread_self(), "store-writer");
    std::unique_lock lock(writeMutex_);
    for (;;) {
        writeQueued_.wait(lock, [&] { return stopping_ || !queued_.empty(); });
        if (queued_.empty()) {
            return;  // stopping, and every queued write is answered
        }
        std::vector<QueuedWrite*> batch;
        while (!queued_.empty() && batch.size() < kMaxWritesPerCommit) {
            batch.push_back(queued_.front());
            queued_.pop_front();
        }
        lock.unlock();
        const auto started = std::chrono::steady_clock::now();
        CommitTogether(batch);
        Committed(
            batch.size(),
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        lock.lock();
        ++commits_;
        // The writes of the commit tell each other as a tree, from the first.
        for (std::size_t i = 0; i < batch.size(); ++i) {
            for (std::size_t child = 0; child < 2; ++child) {
                const std::size_t next = (2 * i) + 1 + child;
                batch[i]->tellNext[child] = next < batch.size() ? batch[next] : nullptr;
            }
        }
        batch.front()->Tell();
    }
}

void SqliteStore::CommitTogether(const std::vector<QueuedWrite*>& writes) {
    SqliteConnection& db = *writer_;
    std::vector<QueuedWrite*> kept;
    const auto failAll = [](const std::vector<QueuedWrite*>& failed,
                            const std::exception_ptr& error) {
        for (QueuedWrite* write : failed) {
            write->error = error;
        }
    };
    try {
        db.Run("BEGIN IMMEDIATE");
    } catch (...) {
        failAll(writes, std::current_exception());
        return;
    }
    for (std::size_t i = 0; i < writes.size(); ++i) {
        QueuedWrite* write = writes[i];
        try {
            db.Run("SAVEPOINT request");
            write->work(db);
            db.Run("RELEASE request");
            kept.push_back(write);
            continue;
        } catch (...) {
            write->error = std::current_exception();
        }
        try {
            db.Run("ROLLBACK TO request");
            db.Run("RELEASE request");
        } catch (...) {
            // Some failures (I/O, a full disk) end the whole transaction.
        }
        if (sqlite3_get_autocommit(db.handle()) != 0) {
            // The transaction is gone, and with it the writes kept so far:
            // they are failed rather than reported as done.
            failAll(kept, write->error);
            kept.clear();
            try {
                db.Run("BEGIN IMMEDIATE");
            } catch (...) {
                failAll({writes.begin() + static_cast<std::ptrdiff_t>(i) + 1, writes.end()},
                        std::current_exception());
                return;
            }
        }
    }
    try {
        db.Run("COMMIT");
    } catch (...) {
        failAll(kept, std::current_exception());
        try {
            db.Run("ROLLBACK");
        } catch (...) {
            // The failed commit may already have ended the transaction.
        }
    }
}

std::uint64_t SqliteStore::Commits() const {
    std::lock_guard lock(writeMutex_);
    return commits_;
}

std::size_t SqliteStore::QueuedWrites() const {
    std::lock_guard lock(writeMutex_);
    return queued_.size();
}

void SqliteStore::RunRead(const std::function<void(StoreReads&)>& work) {
    ReadSql([&](SqliteConnection& db) {
        SqliteQueries queries(db);
        work(queries);
    });
}

// The single writer never meets a conflict, so a unit of work runs once.
void SqliteStore::RunWrite(const std::function<void(StoreWrites&)>& work) {
    Submit([&](SqliteConnection& db) {
        SqliteQueries queries(db, &signaturesSweptBefore_);
        work(queries);
    });
}

bool SqliteStore::Ping() {
    try {
        // The schema version is read from the file itself, not a cache.
        return ReadSql([](SqliteConnection& db) {
            auto version = db.Prepare("PRAGMA user_version");
            return version.Step();
        });
    } catch (const std::exception&) {
        return false;
    }
}

void SqliteStore::Backup(const std::filesystem::path& target) {
    const int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw SqliteError("cannot create " + target.string() + ": " + std::strerror(errno));
    }
    ::close(fd);
    try {
        sqlite3* opened = nullptr;
        const int rc = sqlite3_open_v2(target.c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> copy(opened, sqlite3_close);
        if (rc != SQLITE_OK) {
            throw SqliteError("cannot open " + target.string() + ": " +
                              (opened != nullptr ? sqlite3_errmsg(opened) : "out of memory"));
        }
        ReadSql([&](SqliteConnection& db) {
            // One step copies every page under one read transaction: a
            // consistent copy, while the writer goes on beside it.
            sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", db.handle(), "main");
            if (backup == nullptr) {
                throw SqliteError(std::string("backup failed: ") + sqlite3_errmsg(copy.get()));
            }
            const int stepped = sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
            if (stepped != SQLITE_DONE) {
                throw SqliteError(std::string("backup failed: ") + sqlite3_errstr(stepped),
                                  stepped);
            }
        });
        // The copy is written with a rollback journal and synchronous=FULL,
        // so it is on disk once the step is done.
    } catch (...) {
        std::filesystem::remove(target);
        throw;
    }
}

// careful: a migration may rebuild a table that others reference, which
// SQLite allows only with foreign keys off, and they cannot be switched
// inside a transaction; so they are off around it and checked before commit.
void SqliteStore::Migrate(std::size_t upTo) {
    SqliteConnection& db = *writer_;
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
        const bool empty = current == 0 && latest == std::size(kMigrations) && [&] {
            auto objects = db.Prepare("SELECT count(*) FROM sqlite_schema");
            objects.Step();
            return objects.Int(0) == 0;
        }();
        if (empty) {
            db.Exec(kLatestSchema);
        } else {
            for (std::size_t step = current; step < latest; ++step) {
                db.Exec(kMigrations[step]);
            }
        }
        // user_version takes no bound value; the number is ours, not input.
        db.Exec("PRAGMA user_version=" + std::to_string(latest));
        // Only a migration can have broken a reference, and the check reads
        // every referencing table: a start without one skips it.
        if (latest > current) {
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
