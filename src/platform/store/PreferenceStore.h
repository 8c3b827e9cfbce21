#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/base/Crypto.h"

struct sqlite3;
struct sqlite3_stmt;

namespace citydrive {

// The game's persistent key/value store. One store is current at a time; the
// game reaches it through Current() (or the Prefs facade).
//
// Every read is served from a cache loaded at open. Writes change the cache at
// once and reach the disk in one transaction when Flush() runs, which the
// engine does at the end of every frame and at exit: a frame's writes land
// together or not at all, so a kill at any moment leaves a consistent store.
//
// Reads and writes may come from another thread (the push-messaging callbacks
// store their token); Open, Close and Flush belong to the main thread.
class PreferenceStore {
  public:
    enum class Kind { Int, Float, Text };
    using Value = std::variant<std::int32_t, float, std::string>;

    static constexpr std::string_view kDatabaseFileName = "prefs.db";
    // Held locked while a store is open for writing: one process a folder.
    static constexpr std::string_view kLockFileName = "prefs.lock";
    // The longest database path the store opens (SQLite's limit is 512
    // bytes with the journal's suffix); a longer one is refused saying so.
    static constexpr std::size_t kMaxDatabasePathBytes = 480;

    enum class Access {
        // Creates the folder and the database as needed, and takes the
        // folder's lock: a second process on the folder is refused.
        ReadWrite,
        // Creates nothing and takes no lock; an absent store reads as empty
        // and a flush of changes fails.
        ReadOnly,
    };

    // Opens the store in `dataDir` and makes it current, closing the
    // previous current store after flushing it. Throws StoreError.
    static PreferenceStore& Open(const std::filesystem::path& dataDir,
                                 Access access = Access::ReadWrite);
    // A store that lives in memory only, made current.
    static PreferenceStore& OpenInMemory();
    // The current store; an in-memory one when none was opened.
    static PreferenceStore& Current();
    static bool HasCurrent();
    // Flushes and closes the current store. A flush failure is logged.
    static void CloseCurrent();
    // Closes the current store without saving its pending changes, for a
    // command that has already reported why they cannot be saved.
    static void AbandonCurrent();
    // Flushes the current store, if any. A failure is logged and the changes
    // stay pending for the next flush, so the frame loop never throws.
    static void FlushCurrent();
    // Flushes, closes and forgets the current store and its in-memory key.
    static void ResetForTests();
    // $XDG_DATA_HOME/citydrive, else ~/.local/share/citydrive.
    static std::filesystem::path DefaultDataDir();

    static std::string_view KindName(Kind kind);
    static std::optional<Kind> KindFromName(std::string_view name);
    static Kind KindOf(const Value& value);

    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;
    ~PreferenceStore();

    // A read of an absent key, or of a key holding another kind, gives `def`.
    std::int32_t GetInt(std::string_view key, std::int32_t def = 0) const;
    float GetFloat(std::string_view key, float def = 0.f) const;
    std::string GetString(std::string_view key, std::string_view def = "") const;

    void SetInt(std::string_view key, std::int32_t value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);

    bool HasKey(std::string_view key) const;
    std::optional<Value> Find(std::string_view key) const;
    // Every key with its value, sorted by key.
    std::vector<std::pair<std::string, Value>> Entries() const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Told of each write and each deletion of a present key, in the order
    // they happen (tests check orders of changes with it); DeleteAll tells of
    // every key it removes, in key order.
    using ChangeObserver = std::function<void(std::string_view key, bool deleted)>;
    void SetChangeObserver(ChangeObserver observer) { observer_ = std::move(observer); }

    // Writes every change since the last flush in one transaction. Throws
    // StoreError on failure, keeping the changes pending.
    void Flush();
    bool HasPendingChanges() const;

    bool IsInMemory() const { return !dataDir_.has_value(); }
    bool IsReadOnly() const { return access_ == Access::ReadOnly; }
    // The data folder; empty for an in-memory store.
    const std::optional<std::filesystem::path>& DataDir() const { return dataDir_; }

  private:
    friend class ProtectedValues;

    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    template <typename T>
    using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

    PreferenceStore(std::optional<std::filesystem::path> dataDir, Access access);
    void OpenDatabase();
    void RequirePreferenceSchema();
    // The text the prefs table was created with; nullopt when there is none.
    std::optional<std::string> PrefsTableText();
    void RebuildPrefsTable();
    void LockDataDir();
    void PrepareDatabaseFile();
    void TightenFileModes() const;
    void LoadCache();
    void Set(std::string_view key, Value value);
    void Execute(const char* sql);
    sqlite3_stmt* Prepared(sqlite3_stmt*& slot, const char* sql);
    // Runs a statement that returns no rows; fails with `what`.
    void Step(sqlite3_stmt* statement, const char* what);
    std::filesystem::path DatabasePath() const;
    [[noreturn]] void Fail(const std::string& what) const;

    static std::unique_ptr<PreferenceStore>& Slot();

    std::optional<std::filesystem::path> dataDir_;
    Access access_ = Access::ReadWrite;
    sqlite3* db_ = nullptr;
    // The flush's statements, prepared on its first use and kept with db_.
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    int lockFd_ = -1;

    mutable std::mutex mutex_;
    ChangeObserver observer_;
    TextMap<Value> cache_;
    // nullopt marks a delete.
    TextMap<std::optional<Value>> pending_;
    bool clearAllPending_ = false;
    // Set with every change pending_ or clearAllPending_ take, so that a
    // flush with nothing to write returns before taking the lock.
    std::atomic<bool> anyPending_ = false;

    // The key of the protected values, loaded on first use (ProtectedValues).
    std::optional<crypto::Bytes> protectedKey_;
};

}  // namespace citydrive
