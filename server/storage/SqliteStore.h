#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "storage/SqliteConnection.h"
#include "storage/Store.h"

namespace citydrive::server {

// The store in one SQLite file with one writer connection and a pool of
// read connections (WAL lets reads run beside the writer). Its schema is
// created or migrated when it opens, after a check of every table's and
// index's top pages (the whole file is checked by WholeFileProblems).
class SqliteStore final : public Store {
  public:
    explicit SqliteStore(std::filesystem::path file);
    // Migrates only up to `schemaVersion`: for tests of the migrations.
    SqliteStore(std::filesystem::path file, std::size_t schemaVersion);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // Runs `work` on a pooled read-only connection outside any transaction.
    template <class Work>
    auto ReadSql(Work&& work) {
        Lease lease(*this);
        return work(*lease.connection);
    }

    // Runs `work` on the one writer connection inside a write transaction
    // that it may share with the writes of other requests waiting at the same
    // time (group commit: one COMMIT, one fsync for all of them). Writes run
    // one after another, so a check and the write that depends on it cannot
    // be interleaved with another writer. `work` runs in a savepoint of its
    // own: its exception undoes its changes only and is rethrown here. Returns
    // only once the commit that holds its changes is durable. `work` runs
    // exactly once.
    template <class Work>
    auto WriteSql(Work&& work) {
        return RunReturning<SqliteConnection>(
            [this](const std::function<void(SqliteConnection&)>& unit) { Submit(unit); }, work);
    }

    bool Ping() override;
    void Backup(const std::filesystem::path& target) override;
    std::string Describe() const override { return file_.string(); }
    std::uint64_t Commits() const override;
    // Writes waiting for the writer.
    std::size_t QueuedWrites() const;

    const std::filesystem::path& file() const { return file_; }

    // Group commits hold at most this many writes.
    static constexpr std::size_t kMaxWritesPerCommit = 256;
    // Read connections open at once; a read beyond them waits for one. A
    // thread that holds one already may open one more, so nested reads
    // never wait on each other.
    static constexpr std::size_t kMaxReaders = 32;
    // Descriptors the store may hold: the database, its log and its shared
    // memory for every connection, and a backup's copy.
    static constexpr std::size_t kMostDescriptors = 3 * (kMaxReaders + 1) + 2;

    // What SQLite's quick_check finds wrong in the whole file (it reads
    // every page: about 3 s a GB); empty for a sound file.
    static std::string WholeFileProblems(const std::filesystem::path& file);
    // Read connections open now, idle or leased.
    std::size_t Readers() const;

  protected:
    void RunRead(const std::function<void(StoreReads&)>& work) override;
    void RunWrite(const std::function<void(StoreWrites&)>& work) override;

  private:
    struct Lease {
        explicit Lease(SqliteStore& owner);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        SqliteStore& owner;
        std::unique_ptr<SqliteConnection> connection;
    };
    struct QueuedWrite;

    void Open(std::size_t schemaVersion);
    void Migrate(std::size_t upTo);
    void Submit(const std::function<void(SqliteConnection&)>& work);
    void WriterLoop();
    void CommitTogether(const std::vector<QueuedWrite*>& writes);

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::condition_variable readerFreed_;
    std::vector<std::unique_ptr<SqliteConnection>> idle_;
    std::size_t readers_ = 0;

    std::unique_ptr<SqliteConnection> writer_;
    mutable std::mutex writeMutex_;
    std::condition_variable writeQueued_;
    std::deque<QueuedWrite*> queued_;
    std::uint64_t commits_ = 0;
    // Touched by the writer thread only.
    std::optional<std::int64_t> signaturesSweptBefore_;
    bool stopping_ = false;
    std::thread writerThread_;
};

}  // namespace citydrive::server
