#include "platform/store/PreferenceStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#include "platform/base/Log.h"
#include "platform/engine/StaticReset.h"
#include "platform/store/ProtectedValues.h"
#include "platform/store/StoreError.h"

namespace citydrive {

namespace {

struct StatementFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

// Not copied: the text outlives the statement's step, and the flush clears
// the values after it.
void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// The CHECK spells the kinds out with OR: SQLite codes an IN list of three
// or more values as a table it builds again at every run of a write.
constexpr const char* kPrefsTable =
    "CREATE TABLE prefs ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " kind TEXT NOT NULL CHECK (kind = 'int' OR kind = 'float' OR kind = 'text'),"
    " value"
    ") WITHOUT ROWID";
// The table as earlier builds created it, with the same meaning; rebuilt in
// the form above at the first open for writing.
constexpr std::string_view kOlderPrefsTable =
    "CREATE TABLE prefs ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " kind TEXT NOT NULL CHECK (kind IN ('int', 'float', 'text')),"
    " value"
    ") WITHOUT ROWID";

// Set after a failed flush so a full disk logs once, not once a frame.
bool flushFailureLogged = false;

const StaticReset resetPreferenceStore{[] { PreferenceStore::ResetForTests(); }};

}  // namespace

std::unique_ptr<PreferenceStore>& PreferenceStore::Slot() {
    static std::unique_ptr<PreferenceStore> current;
    return current;
}

PreferenceStore& PreferenceStore::Open(const std::filesystem::path& dataDir, Access access) {
    CloseCurrent();
    std::unique_ptr<PreferenceStore> store(new PreferenceStore(dataDir, access));
    store->OpenDatabase();
    store->LoadCache();
    Slot() = std::move(store);
    return *Slot();
}

PreferenceStore& PreferenceStore::OpenInMemory() {
    CloseCurrent();
    Slot().reset(new PreferenceStore(std::nullopt, Access::ReadWrite));
    return *Slot();
}

PreferenceStore& PreferenceStore::Current() {
    if (!Slot()) {
        return OpenInMemory();
    }
    return *Slot();
}

bool PreferenceStore::HasCurrent() { return Slot() != nullptr; }

void PreferenceStore::CloseCurrent() {
    FlushCurrent();
    Slot().reset();
}

void PreferenceStore::AbandonCurrent() { Slot().reset(); }

void PreferenceStore::FlushCurrent() {
    PreferenceStore* store = Slot().get();
    if (store == nullptr) {
        return;
    }
    try {
        store->Flush();
        flushFailureLogged = false;
    } catch (const StoreError& error) {
        if (!flushFailureLogged) {
            Log().error("preferences not saved, retrying next frame: {}", error.what());
            flushFailureLogged = true;
        }
    }
}

void PreferenceStore::ResetForTests() {
    CloseCurrent();
    flushFailureLogged = false;
}

std::filesystem::path PreferenceStore::DefaultDataDir() {
    // Relative values are to be ignored, by the XDG base directory rules.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return std::filesystem::path(xdg) / "citydrive";
    }
    std::filesystem::path home;
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] != '\0') {
        home = env;
    } else if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir) {
        home = entry->pw_dir;
    } else {
        throw StoreError("~", "no home folder for the preference store; give a data folder");
    }
    return home / ".local" / "share" / "citydrive";
}

std::string_view PreferenceStore::KindName(Kind kind) {
    switch (kind) {
        case Kind::Int:
            return "int";
        case Kind::Float:
            return "float";
        case Kind::Text:
            return "text";
    }
    return "text";
}

std::optional<PreferenceStore::Kind> PreferenceStore::KindFromName(std::string_view name) {
    for (Kind kind : {Kind::Int, Kind::Float, Kind::Text}) {
        if (KindName(kind) == name) {
            return kind;
        }
    }
    return std::nullopt;
}

PreferenceStore::Kind PreferenceStore::KindOf(const Value& value) {
    return static_cast<Kind>(value.index());
}

PreferenceStore::PreferenceStore(std::optional<std::filesystem::path> dataDir, Access access)
    : dataDir_(std::move(dataDir)), access_(access) {}

PreferenceStore::~PreferenceStore() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(remove_);
    sqlite3_finalize(begin_);
    sqlite3_finalize(commit_);
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
    }
    if (lockFd_ >= 0) {
        close(lockFd_);  // releases the folder's lock
    }
    if (protectedKey_) {
        crypto::Wipe(*protectedKey_);
    }
}

std::filesystem::path PreferenceStore::DatabasePath() const {
    return *dataDir_ / kDatabaseFileName;
}

void PreferenceStore::Fail(const std::string& what) const {
    throw StoreError(DatabasePath(), what + ": " + sqlite3_errmsg(db_));
}

void PreferenceStore::Execute(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail(std::string("cannot run \"") + sql + "\"");
    }
}

sqlite3_stmt* PreferenceStore::Prepared(sqlite3_stmt*& slot, const char* sql) {
    if (slot == nullptr && sqlite3_prepare_v2(db_, sql, -1, &slot, nullptr) != SQLITE_OK) {
        slot = nullptr;
        Fail("cannot save preferences");
    }
    sqlite3_reset(slot);
    return slot;
}

void PreferenceStore::Step(sqlite3_stmt* statement, const char* what) {
    if (sqlite3_step(statement) != SQLITE_DONE) {
        Fail(what);
    }
}

void PreferenceStore::OpenDatabase() {
    const std::filesystem::path& dir = *dataDir_;
    const bool readOnly = IsReadOnly();
    std::error_code error;
    if (std::filesystem::exists(dir, error) && !std::filesystem::is_directory(dir, error)) {
        throw StoreError(dir, "the data folder is not a folder");
    }
    const std::filesystem::path file = DatabasePath();
    if (readOnly && !std::filesystem::exists(file, error)) {
        ProtectedValues::LoadExistingKey(*this);
        return;  // nothing stored yet, and a reader creates nothing
    }
    if (!readOnly) {
        const bool created = std::filesystem::create_directories(dir, error);
        if (error) {
            throw StoreError(dir, "cannot create the data folder: " + error.message());
        }
        if (created) {
            // The values are private to the game.
            std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, error);
        }
        LockDataDir();
    }
    // Before the database may be created: a bad key file stops the open
    // with the folder as it was.
    ProtectedValues::LoadExistingKey(*this);
    if (std::filesystem::exists(file, error) && !std::filesystem::is_regular_file(file, error)) {
        throw StoreError(file, "not a regular file");
    }
    if (!readOnly) {
        PrepareDatabaseFile();
    }

    // SQLite's no-follow flag refuses a symbolic link anywhere on the path;
    // a folder reached through one is the player's choice, and only the
    // database file itself must not be a link. It also takes no path longer
    // than its own limit, with room for its journal's suffix.
    std::filesystem::path opening = file;
    if (auto real = std::filesystem::canonical(dir, error); !error) {
        opening = real / kDatabaseFileName;
    }
    if (opening.native().size() > kMaxDatabasePathBytes) {
        throw StoreError(opening, "the data folder's path is longer than the " +
                                      std::to_string(kMaxDatabasePathBytes) +
                                      " bytes the store can open; choose a shorter one");
    }
    const int opened = sqlite3_open_v2(
        opening.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
        nullptr);
    if (opened != SQLITE_OK) {
        Fail("cannot open the preference store");
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 2000);

    // Reading the header first: a file that is not a database fails here,
    // before anything could write to it.
    if (sqlite3_exec(db_, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const int code = sqlite3_errcode(db_) & 0xff;
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) {
            throw StoreError(file, "not a preference database (left untouched)");
        }
        Fail("cannot read the preference store");
    }
    RequirePreferenceSchema();
    if (readOnly) {
        return;
    }
    // Found now, not after a whole run whose every save failed.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        throw StoreError(file, "the preference store cannot be written (read-only)");
    }
    TightenFileModes();
    Execute("PRAGMA journal_mode=WAL");
    // In WAL mode NORMAL keeps every commit atomic and a killed process loses
    // nothing committed; only a power cut may drop the last few frames'
    // writes, never leaving a half-written one. FULL would fsync on every
    // frame that writes, for values that are easy to recompute.
    Execute("PRAGMA synchronous=NORMAL");
    const std::optional<std::string> table = PrefsTableText();
    if (!table) {
        Execute(kPrefsTable);
    } else if (*table == kOlderPrefsTable) {
        RebuildPrefsTable();
    }
}

std::optional<std::string> PreferenceStore::PrefsTableText() {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_,
                           "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'prefs'",
                           -1, &raw, nullptr) != SQLITE_OK) {
        Fail("cannot read the preference store");
    }
    Statement select(raw);
    const int step = sqlite3_step(select.get());
    if (step == SQLITE_DONE) {
        return std::nullopt;
    }
    if (step != SQLITE_ROW) {
        Fail("cannot read the preference store");
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
    return std::string(text != nullptr ? text : "");
}

void PreferenceStore::RebuildPrefsTable() {
    // The new table is made under its own name, so its text is a new file's.
    // All or nothing: a store that cannot be rebuilt keeps the older table,
    // which holds the same values and only writes slower.
    const bool rebuilt = sqlite3_exec(db_,
                                      "BEGIN IMMEDIATE;"
                                      " ALTER TABLE prefs RENAME TO prefs_before_rebuild;",
                                      nullptr, nullptr, nullptr) == SQLITE_OK &&
                         sqlite3_exec(db_, kPrefsTable, nullptr, nullptr, nullptr) == SQLITE_OK &&
                         sqlite3_exec(db_,
                                      "INSERT INTO prefs (key, kind, value)"
                                      " SELECT key, kind, value FROM prefs_before_rebuild;"
                                      " DROP TABLE prefs_before_rebuild;"
                                      " COMMIT",
                                      nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!rebuilt) {
        Log().warn("{}: the preference table keeps its older form: {}", DatabasePath().string(),
                   sqlite3_errmsg(db_));
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void PreferenceStore::RequirePreferenceSchema() {
    // Another program's database, or a prefs table of another shape, is
    // refused before the first write (even the switch to WAL) could change it.
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_,
                           "SELECT count(*), coalesce(sum(name = 'prefs'), 0) FROM sqlite_master"
                           " WHERE name NOT LIKE 'sqlite_%'",
                           -1, &raw, nullptr) != SQLITE_OK) {
        Fail("cannot read the preference store");
    }
    Statement objects(raw);
    if (sqlite3_step(objects.get()) != SQLITE_ROW) {
        Fail("cannot read the preference store");
    }
    const bool empty = sqlite3_column_int64(objects.get(), 0) == 0;
    const bool hasPrefs = sqlite3_column_int64(objects.get(), 1) > 0;
    bool shaped = empty;
    if (hasPrefs) {
        shaped = sqlite3_prepare_v2(db_, "SELECT key, kind, value FROM prefs", -1, &raw, nullptr) ==
                 SQLITE_OK;
        sqlite3_finalize(raw);
    }
    if (!shaped) {
        throw StoreError(DatabasePath(), "not a preference database (left untouched)");
    }
}

void PreferenceStore::LockDataDir() {
    // Two processes on one folder would each save their own cache over the
    // other's. The kernel drops the lock when the process ends, kill included.
    const std::filesystem::path lockFile = *dataDir_ / kLockFileName;
    lockFd_ = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        throw StoreError(lockFile,
                         std::string("cannot open the lock file: ") + std::strerror(errno));
    }
    if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            throw StoreError(*dataDir_, "the data folder is in use by another citydrive process");
        }
        throw StoreError(lockFile,
                         std::string("cannot lock the data folder: ") + std::strerror(errno));
    }
}

void PreferenceStore::PrepareDatabaseFile() {
    // Created here rather than by SQLite, which would follow the umask (often
    // 0644); the WAL and SHM files take the database's mode.
    const std::filesystem::path file = DatabasePath();
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        const bool ok = fchmod(fd, 0600) == 0;
        close(fd);
        if (!ok) {
            throw StoreError(file,
                             std::string("cannot set the file's mode: ") + std::strerror(errno));
        }
    } else if (errno != EEXIST) {
        throw StoreError(
            file, std::string("cannot create the preference store: ") + std::strerror(errno));
    }
}

void PreferenceStore::TightenFileModes() const {
    // The outbox and the tokens are the player's: a store left readable by an
    // older build is made private, once it is known to be a database.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::path path = DatabasePath();
        path += suffix;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            (info.st_mode & 077) == 0) {
            continue;
        }
        if (chmod(path.c_str(), 0600) != 0) {
            throw StoreError(path,
                             std::string("others can read it and its mode cannot be narrowed: ") +
                                 std::strerror(errno));
        }
        Log().warn("{}: others could read it; its mode is now 0600", path.string());
    }
}

void PreferenceStore::LoadCache() {
    if (db_ == nullptr) {
        return;
    }
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, kind, value FROM prefs", -1, &raw, nullptr) !=
        SQLITE_OK) {
        Fail("not a preference store");
    }
    Statement select(raw);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
        const auto* kindText = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 1));
        const std::string key(keyText,
                              static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 0)));
        const std::optional<Kind> kind = KindFromName(kindText != nullptr ? kindText : "");
        switch (kind.value_or(Kind::Text)) {
            case Kind::Int: {
                const sqlite3_int64 number = sqlite3_column_int64(select.get(), 2);
                if (number < std::numeric_limits<std::int32_t>::min() ||
                    number > std::numeric_limits<std::int32_t>::max()) {
                    Log().warn("preference {} holds an integer out of range; ignored", key);
                    continue;
                }
                cache_.emplace(key, static_cast<std::int32_t>(number));
                break;
            }
            case Kind::Float:
                // SQLite keeps a NaN as NULL.
                cache_.emplace(key,
                               sqlite3_column_type(select.get(), 2) == SQLITE_NULL
                                   ? std::numeric_limits<float>::quiet_NaN()
                                   : static_cast<float>(sqlite3_column_double(select.get(), 2)));
                break;
            case Kind::Text: {
                const auto* text =
                    reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 2));
                cache_.emplace(
                    key,
                    std::string(text != nullptr ? text : "",
                                static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 2))));
                break;
            }
        }
    }
    if (step != SQLITE_DONE) {
        Fail("cannot read the preference store");
    }
}

std::int32_t PreferenceStore::GetInt(std::string_view key, std::int32_t def) const {
    std::lock_guard lock(mutex_);
    const auto found = cache_.find(key);
    if (found == cache_.end()) {
        return def;
    }
    const auto* value = std::get_if<std::int32_t>(&found->second);
    return value != nullptr ? *value : def;
}

float PreferenceStore::GetFloat(std::string_view key, float def) const {
    std::lock_guard lock(mutex_);
    const auto found = cache_.find(key);
    if (found == cache_.end()) {
        return def;
    }
    const auto* value = std::get_if<float>(&found->second);
    return value != nullptr ? *value : def;
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view def) const {
    std::lock_guard lock(mutex_);
    const auto found = cache_.find(key);
    if (found == cache_.end()) {
        return std::string(def);
    }
    const auto* value = std::get_if<std::string>(&found->second);
    return value != nullptr ? *value : std::string(def);
}

void PreferenceStore::SetInt(std::string_view key, std::int32_t value) { Set(key, value); }

void PreferenceStore::SetFloat(std::string_view key, float value) { Set(key, value); }

void PreferenceStore::SetString(std::string_view key, std::string_view value) {
    Set(key, std::string(value));
}

void PreferenceStore::Set(std::string_view key, Value value) {
    {
        std::lock_guard lock(mutex_);
        pending_.insert_or_assign(std::string(key), value);
        cache_.insert_or_assign(std::string(key), std::move(value));
        anyPending_.store(true, std::memory_order_release);
    }
    if (observer_) {
        observer_(key, false);
    }
}

bool PreferenceStore::HasKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return cache_.find(key) != cache_.end();
}

std::optional<PreferenceStore::Value> PreferenceStore::Find(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto found = cache_.find(key);
    if (found == cache_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::pair<std::string, PreferenceStore::Value>> PreferenceStore::Entries() const {
    std::vector<std::pair<std::string, Value>> entries;
    {
        std::lock_guard lock(mutex_);
        entries.assign(cache_.begin(), cache_.end());
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return entries;
}

void PreferenceStore::DeleteKey(std::string_view key) {
    {
        std::lock_guard lock(mutex_);
        const auto found = cache_.find(key);
        if (found == cache_.end()) {
            return;
        }
        cache_.erase(found);
        pending_.insert_or_assign(std::string(key), std::nullopt);
        anyPending_.store(true, std::memory_order_release);
    }
    if (observer_) {
        observer_(key, true);
    }
}

void PreferenceStore::DeleteAll() {
    std::vector<std::string> deleted;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, value] : cache_) {
            deleted.push_back(key);
        }
        std::sort(deleted.begin(), deleted.end());
        cache_.clear();
        pending_.clear();
        clearAllPending_ = true;
        anyPending_.store(true, std::memory_order_release);
    }
    if (observer_) {
        for (const std::string& key : deleted) {
            observer_(key, true);
        }
    }
}

bool PreferenceStore::HasPendingChanges() const {
    std::lock_guard lock(mutex_);
    return clearAllPending_ || !pending_.empty();
}

void PreferenceStore::Flush() {
    // Most frames write nothing; a write on another thread after this look
    // is saved by the next flush, as it would be after the lock below.
    if (!anyPending_.load(std::memory_order_acquire)) {
        return;
    }
    // Taken out under the lock so another thread may keep writing meanwhile;
    // put back, under anything newer, if the transaction fails.
    TextMap<std::optional<Value>> changes;
    bool clearAll = false;
    {
        std::lock_guard lock(mutex_);
        anyPending_.store(false, std::memory_order_relaxed);
        if (!clearAllPending_ && pending_.empty()) {
            return;
        }
        changes.swap(pending_);
        clearAll = std::exchange(clearAllPending_, false);
    }
    if (db_ == nullptr && !IsReadOnly()) {
        return;
    }

    const auto restore = [&] {
        if (db_ != nullptr) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        std::lock_guard lock(mutex_);
        anyPending_.store(true, std::memory_order_relaxed);
        if (clearAllPending_) {
            return;  // a later DeleteAll supersedes what failed
        }
        clearAllPending_ = clearAll;
        for (auto& [key, change] : changes) {
            pending_.try_emplace(key, std::move(change));
        }
    };
    try {
        if (IsReadOnly()) {
            throw StoreError(*dataDir_, "the preference store was opened read-only");
        }
        Step(Prepared(begin_, "BEGIN IMMEDIATE"), "cannot save preferences");
        if (clearAll) {
            Execute("DELETE FROM prefs");
        }
        // Parsed once: a frame that saves a few keys costs their writes only.
        sqlite3_stmt* upsert = Prepared(upsert_,
                                        "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)"
                                        " ON CONFLICT (key) DO UPDATE SET kind = excluded.kind,"
                                        " value = excluded.value");
        sqlite3_stmt* remove = Prepared(remove_, "DELETE FROM prefs WHERE key = ?1");

        for (const auto& [key, change] : changes) {
            sqlite3_stmt* statement = change ? upsert : remove;
            sqlite3_reset(statement);
            BindText(statement, 1, key);
            if (change) {
                BindText(statement, 2, KindName(KindOf(*change)));
                std::visit(
                    [&](const auto& value) {
                        using T = std::decay_t<decltype(value)>;
                        if constexpr (std::is_same_v<T, std::int32_t>) {
                            sqlite3_bind_int(statement, 3, value);
                        } else if constexpr (std::is_same_v<T, float>) {
                            sqlite3_bind_double(statement, 3, value);
                        } else {
                            BindText(statement, 3, value);
                        }
                    },
                    *change);
            }
            const int stepped = sqlite3_step(statement);
            sqlite3_clear_bindings(statement);
            if (stepped != SQLITE_DONE) {
                Fail("cannot save preference " + key);
            }
        }
        Step(Prepared(commit_, "COMMIT"), "cannot save preferences");
    } catch (const StoreError&) {
        restore();
        throw;
    }
}

}  // namespace citydrive
