/*
 * Tests a key-value store that answers from a cache and saves to an SQLite file when flushed,
 * closed or replaced by another store. Tests write through PreferenceStore, then look at the
 * result either by reopening the folder or through separate SQLite connections that see only what
 * was committed. One store is current per process, so the fixture resets it around each test.
 * Child processes stand for crashes and for a second program on the same folder. The last part
 * builds files with an older table and checks that opening them for writing converts them without
 * losing values.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/store/PreferenceStore.h"
#include "platform/store/ProtectedValues.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreTestFiles.h"
#include "support/TestThread.h"

namespace citydrive {
namespace {

using testing::ReadWholeFile;
using testing::TempFolder;
using testing::WriteWholeFile;

// What a separate connection sees on disk: key -> "kind:value".
std::map<std::string, std::string> DiskRows(const std::filesystem::path& dataDir) {
    std::map<std::string, std::string> rows;
    const std::filesystem::path file = dataDir / PreferenceStore::kDatabaseFileName;
    // No file yet counts as no rows; a read-only open would fail here, since it does not create
    // the file.
    if (!std::filesystem::exists(file)) {
        return rows;
    }
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* select = nullptr;
    // quote() writes each value as an SQL literal, so the integer 4 reads as "int:4" and the text
    // new as "text:'new'". A NULL becomes the word NULL, which keeps the joined string from
    // turning NULL as a whole.
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT key, kind || ':' || quote(value) FROM prefs", -1,
                                 &select, nullptr),
              SQLITE_OK);
    while (sqlite3_step(select) == SQLITE_ROW) {
        // The text SQLite returns is valid only until the next step, so it is copied into the map
        // here.
        rows[reinterpret_cast<const char*>(sqlite3_column_text(select, 0))] =
            reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return rows;
}

// The folder is a member, so it exists before SetUp and is removed only after TearDown has reset
// the store that uses it.
class PreferenceStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { PreferenceStore::ResetForTests(); }
    void TearDown() override { PreferenceStore::ResetForTests(); }

    // Closing saves what is pending and drops the cache, so reads through the returned store come
    // from the disk. Callers go on with the returned reference, not with the one they held before.
    PreferenceStore& Reopen() {
        PreferenceStore::CloseCurrent();
        return PreferenceStore::Open(folder.path());
    }

    TempFolder folder;
};

TEST_F(PreferenceStoreTest, AbsentKeysReadAsTheDefaults) {
    PreferenceStore& store = PreferenceStore::Open(folder.path());
    EXPECT_EQ(store.GetInt("num_coins"), 0);
    EXPECT_EQ(store.GetFloat("num_coins"), 0.f);
    EXPECT_EQ(store.GetString("num_coins"), "");
    // A default passed by the caller replaces the built-in one, for each kind alike.
    EXPECT_EQ(store.GetInt("num_coins", -7), -7);
    EXPECT_EQ(store.GetFloat("num_coins", 2.5f), 2.5f);
    EXPECT_EQ(store.GetString("num_coins", "none"), "none");
    EXPECT_FALSE(store.HasKey("loggedIn"));
}

TEST_F(PreferenceStoreTest, AReadOfAnotherKindGivesTheDefaultOfTheKindAsked) {
    PreferenceStore& store = PreferenceStore::Open(folder.path());
    store.SetInt("i", 42);
    store.SetFloat("f", 1.25f);
    // Text made of digits remains text: asking for it as an int gives the default 9, not 17.
    store.SetString("t", "17");
    // The first pass reads values still in the cache, the second the same values loaded from the
    // file, so the kind must have been saved too.
    for (int pass = 0; pass < 2; ++pass) {
        PreferenceStore& current = pass == 0 ? store : Reopen();
        SCOPED_TRACE(pass == 0 ? "cached" : "reopened");
        EXPECT_EQ(current.GetInt("i", 9), 42);
        EXPECT_EQ(current.GetFloat("i", 9.f), 9.f);
        EXPECT_EQ(current.GetString("i", "d"), "d");
        EXPECT_EQ(current.GetFloat("f", 9.f), 1.25f);
        EXPECT_EQ(current.GetInt("f", 9), 9);
        EXPECT_EQ(current.GetString("f", "d"), "d");
        EXPECT_EQ(current.GetString("t", "d"), "17");
        EXPECT_EQ(current.GetInt("t", 9), 9);
        EXPECT_EQ(current.GetFloat("t", 9.f), 9.f);
    }
}

TEST_F(PreferenceStoreTest, ValuesOfEveryKindSurviveReopenExactly) {
    // The length is given because a string built from the literal alone would end at the NUL,
    // after one character.
    const std::string withNul("a\0b", 3);
    {
        // The block ends the use of this reference before Reopen closes the store behind it.
        PreferenceStore& store = PreferenceStore::Open(folder.path());
        store.SetInt("min", std::numeric_limits<std::int32_t>::min());
        store.SetInt("max", std::numeric_limits<std::int32_t>::max());
        store.SetFloat("tenth", 0.1f);
        // SQLite has no NaN and stores NULL when one is bound, so the store has to turn it back
        // into NaN when it loads the row.
        store.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
        store.SetFloat("inf", -std::numeric_limits<float>::infinity());
        store.SetString("empty", "");
        store.SetString("utf8", "Zürich 東京");
        store.SetString("nul", withNul);
        // Quotes, a semicolon and a comment mark would break a statement into which the value was
        // pasted as text.
        store.SetString("quote", "it's \"x\"; DROP TABLE prefs; --");
    }
    PreferenceStore& store = Reopen();
    EXPECT_EQ(store.GetInt("min"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(store.GetInt("max"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(store.GetFloat("tenth"), 0.1f);
    // NaN is unequal even to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(store.GetFloat("nan")));
    EXPECT_EQ(store.GetFloat("inf"), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(store.HasKey("empty"));
    EXPECT_EQ(store.GetString("empty", "d"), "");
    EXPECT_EQ(store.GetString("utf8"), "Zürich 東京");
    EXPECT_EQ(store.GetString("nul"), withNul);
    EXPECT_EQ(store.GetString("quote"), "it's \"x\"; DROP TABLE prefs; --");
}

TEST_F(PreferenceStoreTest, AWriteOfAnotherKindReplacesTheValue) {
    PreferenceStore& store = PreferenceStore::Open(folder.path());
    store.SetString("k", "text");
    // Puts the text row on disk first, so that the int has to replace a saved row and not just a
    // cached value.
    store.Flush();
    store.SetInt("k", 3);
    EXPECT_EQ(store.GetString("k", "d"), "d");
    EXPECT_EQ(Reopen().GetInt("k"), 3);
    // The reopening in the line above has closed the store and thereby saved the int, so the row
    // is on disk by now.
    EXPECT_EQ(DiskRows(folder.path()).at("k"), "int:3");
}

TEST_F(PreferenceStoreTest, PresenceAndDelete) {
    PreferenceStore& store = PreferenceStore::Open(folder.path());
    store.SetInt("gone", 1);
    store.SetInt("kept", 2);
    store.Flush();

    store.DeleteKey("gone");
    // Deleting a key that was never set is allowed and has no effect.
    store.DeleteKey("never-there");
    EXPECT_FALSE(store.HasKey("gone"));
    EXPECT_EQ(store.GetInt("gone", 5), 5);
    EXPECT_TRUE(store.HasKey("kept"));

    // Within one frame the last change wins.
    store.SetInt("back", 1);
    // "back" is set and then deleted, so it must not appear; "kept" is deleted and then set, so it
    // must end as 4. Saving all deletions after all writes would lose "kept".
    store.DeleteKey("back");
    store.DeleteKey("kept");
    store.SetInt("kept", 4);
    store.Flush();
    EXPECT_EQ(DiskRows(folder.path()), (std::map<std::string, std::string>{{"kept", "int:4"}}));
}

TEST_F(PreferenceStoreTest, DeleteAllClearsTheStoreButKeepsLaterWritesOfTheFrame) {
    PreferenceStore& store = PreferenceStore::Open(folder.path());
    store.SetInt("a", 1);
    store.SetInt("b", 2);
    store.Flush();
    std::vector<std::string> deleted;
    // The observer hears of a clearing as one deletion per key. It receives a view of the key, so
    // the name is copied into the vector.
    store.SetChangeObserver([&](std::string_view key, bool isDeletion) {
        if (isDeletion) {
            deleted.emplace_back(key);
        }
    });
    store.DeleteAll();
    // The observer holds a reference to a local vector, so it is taken off before the test goes
    // on.
    store.SetChangeObserver(nullptr);
    EXPECT_EQ(deleted, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(store.HasKey("a"));
    // Written after the clearing but in the same frame: the flush has to clear the old rows first
    // and then add this one.
    store.SetString("c", "new");
    store.Flush();
    EXPECT_EQ(DiskRows(folder.path()), (std::map<std::string, std::string>{{"c", "text:'new'"}}));
    EXPECT_EQ(Reopen().Entries().size(), 1u);
}

// A frame whose one change is a deletion, a clearing or a write from
// another thread saves it like any other: a flush of a frame that changed
// something never takes it for a frame that changed nothing.
TEST_F(PreferenceStoreTest, EveryKindOfChangeAloneInAFrameReachesTheDisk) {
    using Rows = std::map<std::string, std::string>;
    // `after` holds the rows expected on disk once `change` has been applied to a=1 and b=2 and
    // flushed.
    struct Case {
        const char* name;
        std::function<void(PreferenceStore&)> change;
        Rows after;
    };
    const std::vector<Case> cases = {
        {"a deletion", [](PreferenceStore& store) { store.DeleteKey("a"); }, {{"b", "int:2"}}},
        {"a clearing", [](PreferenceStore& store) { store.DeleteAll(); }, {}},
        {"a write from another thread",
         [](PreferenceStore& store) {
             // Joining here makes sure that the write has happened before the loop flushes.
             testing::TestThread writer([&] { store.SetInt("b", 3); });
             writer.Join();
         },
         {{"a", "int:1"}, {"b", "int:3"}}},
    };
    for (const Case& each : cases) {
        PreferenceStore& store = Reopen();
        // The cases share one folder, so what the previous one left is removed before the two
        // starting rows are written.
        store.DeleteAll();
        store.SetInt("a", 1);
        store.SetInt("b", 2);
        // Saves the starting rows, so that the change under test is the only one in its frame.
        PreferenceStore::FlushCurrent();
        PreferenceStore::FlushCurrent();  // a frame with nothing to save
        each.change(store);
        PreferenceStore::FlushCurrent();
        EXPECT_EQ(DiskRows(folder.path()), each.after) << each.name;
    }
}

TEST_F(PreferenceStoreTest, WritesReachTheDiskOnlyWhenFlushed) {
    PreferenceStore& store = PreferenceStore::Open(folder.path());
    store.SetInt("level3", 1);
    store.SetString("reffcode", "ABC");
    EXPECT_EQ(store.GetInt("level3"), 1);  // the cache answers at once
    EXPECT_TRUE(store.HasPendingChanges());
    // The separate connection must still see nothing, although the cache already returns both
    // values.
    EXPECT_TRUE(DiskRows(folder.path()).empty());

    PreferenceStore::FlushCurrent();
    EXPECT_FALSE(store.HasPendingChanges());
    EXPECT_EQ(DiskRows(folder.path()), (std::map<std::string, std::string>{
                                           {"level3", "int:1"}, {"reffcode", "text:'ABC'"}}));

    PreferenceStore& reopened = Reopen();
    EXPECT_EQ(reopened.GetInt("level3"), 1);
    EXPECT_EQ(reopened.GetString("reffcode"), "ABC");
}

TEST_F(PreferenceStoreTest, CloseFlushesWhatIsPending) {
    PreferenceStore::Open(folder.path()).SetInt("TotalCash", 900);
    PreferenceStore::CloseCurrent();
    // Closing leaves no current store, so the row checked next can only have been saved by the
    // close itself.
    EXPECT_FALSE(PreferenceStore::HasCurrent());
    EXPECT_EQ(DiskRows(folder.path()).at("TotalCash"), "int:900");
}

TEST_F(PreferenceStoreTest, OpeningAnotherStoreFlushesTheCurrentOne) {
    TempFolder other;
    PreferenceStore::Open(folder.path()).SetInt("x", 1);
    // Nothing closes the first store by hand: this open has to save its pending x before the
    // second store takes its place.
    PreferenceStore& second = PreferenceStore::Open(other.path());
    EXPECT_EQ(&PreferenceStore::Current(), &second);
    EXPECT_FALSE(second.HasKey("x"));
    EXPECT_EQ(DiskRows(folder.path()).at("x"), "int:1");
}

TEST_F(PreferenceStoreTest, CurrentIsInMemoryWhenNothingWasOpened) {
    // Asking for the current store when there is none creates one in memory; a flush of it
    // succeeds and later calls return the same store.
    PreferenceStore& store = PreferenceStore::Current();
    EXPECT_TRUE(store.IsInMemory());
    store.SetInt("a", 1);
    PreferenceStore::FlushCurrent();
    EXPECT_EQ(PreferenceStore::Current().GetInt("a"), 1);
    // A reset drops the memory store with its contents, so the next call starts from an empty one.
    PreferenceStore::ResetForTests();
    EXPECT_FALSE(PreferenceStore::Current().HasKey("a"));
}

TEST_F(PreferenceStoreTest, AProcessEndingWithoutFlushLosesOnlyTheUnflushedWrites) {
    // The fork comes before any store is opened, because an SQLite connection must not be carried
    // into a child process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PreferenceStore& store = PreferenceStore::Open(folder.path());
        store.SetInt("flushed", 1);
        store.Flush();
        store.SetInt("unflushed", 1);
        // This deletion is never flushed either, so the parent must still find "flushed" with the
        // value 1.
        store.DeleteKey("flushed");
        _exit(0);  // no destructors, no flush
    }
    int status = 0;
    // The child has to be gone before the parent opens the folder, since a folder in use by
    // another process is refused.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    PreferenceStore& store = PreferenceStore::Open(folder.path());
    EXPECT_EQ(store.GetInt("flushed"), 1);
    EXPECT_FALSE(store.HasKey("unflushed"));
}

TEST_F(PreferenceStoreTest, AKillDuringFlushesLeavesWholeFramesOnly) {
    constexpr int kKeysPerFrame = 20;
    // The pipe lets the child report that it has saved five frames, so the kill comes after known
    // progress and not after a guessed delay.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        PreferenceStore& store = PreferenceStore::Open(folder.path());
        // The bound is far more than the child gets through before the signal, so it is still
        // writing when it is killed.
        for (int frame = 1; frame < 1'000'000; ++frame) {
            // Every key of a frame gets the frame's number. After the kill, equal numbers mean a
            // whole frame, while a mix such as 7 and 8 would mean that a flush was saved in part.
            for (int k = 0; k < kKeysPerFrame; ++k) {
                store.SetInt("key" + std::to_string(k), frame);
            }
            store.Flush();
            if (frame == 5) {
                const char byte = 1;
                (void)!write(ready[1], &byte, 1);
            }
        }
        _exit(0);
    }
    // The parent gives up its copy of the write end. Otherwise a child that died early would leave
    // the read below waiting forever instead of returning 0.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    // SIGKILL cannot be caught, so the child gets no chance to finish its flush or to close the
    // database.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    PreferenceStore& store = PreferenceStore::Open(folder.path());
    const int frame = store.GetInt("key0");
    // The byte was sent after the flush of frame 5, so no older frame may come back.
    EXPECT_GE(frame, 5);
    for (int k = 0; k < kKeysPerFrame; ++k) {
        EXPECT_EQ(store.GetInt("key" + std::to_string(k)), frame) << "key" << k;
    }
}

TEST_F(PreferenceStoreTest, DefaultDataDirFollowsTheDataHome) {
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    // The value is copied because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::string saved = savedXdg != nullptr ? savedXdg : "";
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(PreferenceStore::DefaultDataDir(), "/srv/data/citydrive");
    // A relative path does not count as a data home, so the folder under HOME is used instead.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(PreferenceStore::DefaultDataDir(),
              std::filesystem::path(std::getenv("HOME")) / ".local/share/citydrive");
    // A variable that was unset is removed again, not set to an empty value, so later tests see
    // the environment as it was.
    if (savedXdg != nullptr) {
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

// Each case puts a bad file where the store expects its own and opens the
// store there.
struct BadInputCase {
    const char* name;
    // Makes the bad file inside the given folder and returns its path. It is a plain function
    // pointer, which lambdas without captures convert to.
    std::filesystem::path (*prepare)(const std::filesystem::path& folder);
};

// Makes a real SQLite database under the store's file name, with tables from `schema` that the
// store does not expect.
std::filesystem::path SqliteFile(const std::filesystem::path& folder, const char* schema) {
    const std::filesystem::path file = folder / PreferenceStore::kDatabaseFileName;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    return file;
}

// The cases cover valid databases with the wrong tables, a file in the place of a folder, bytes
// that are no database, and key files of the wrong length on either side: 5 bytes and 64 bytes.
const BadInputCase kBadInputs[] = {
    {"another program's database",
     [](const std::filesystem::path& folder) {
         return SqliteFile(folder, "CREATE TABLE orders (id);");
     }},
    {"a prefs table of another shape",
     [](const std::filesystem::path& folder) {
         return SqliteFile(folder, "CREATE TABLE prefs (x); INSERT INTO prefs VALUES (1);");
     }},
    {"a data folder that cannot be created",
     [](const std::filesystem::path& folder) {
         WriteWholeFile(folder / "blocker", "a plain file where a folder should go");
         return folder / "blocker";
     }},
    {"a database file that is not a database",
     [](const std::filesystem::path& folder) {
         WriteWholeFile(folder / "prefs.db", std::string(2048, 'x'));
         return folder / "prefs.db";
     }},
    {"a key file that is too short",
     [](const std::filesystem::path& folder) {
         WriteWholeFile(folder / "prefs.key", "short");
         return folder / "prefs.key";
     }},
    {"a key file that is too long",
     [](const std::filesystem::path& folder) {
         WriteWholeFile(folder / "prefs.key", std::string(64, 'k'));
         return folder / "prefs.key";
     }},
};

TEST_F(PreferenceStoreTest, BadFilesGiveAnErrorNamingThemAndAreLeftAsTheyWere) {
    for (const BadInputCase& bad : kBadInputs) {
        SCOPED_TRACE(bad.name);
        TempFolder scratch;
        const std::filesystem::path file = bad.prepare(scratch.path());
        const std::string before = ReadWholeFile(file);
        // The blocker is a plain file, so the store is pointed at a folder below it, which cannot
        // be created. The other cases open the scratch folder that holds the bad file.
        const std::filesystem::path dataDir =
            file.filename() == "blocker" ? file / "citydrive" : scratch.path();
        try {
            PreferenceStore::Open(dataDir);
            ADD_FAILURE() << "opened";
        } catch (const StoreError& error) {
            // The full path must appear in the message, so that the player can tell which file is
            // at fault.
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos)
                << error.what();
        }
        // A failed open must not leave a half-made store as the current one.
        EXPECT_FALSE(PreferenceStore::HasCurrent());
        EXPECT_EQ(ReadWholeFile(file), before);
    }
}

// Returns the permission bits without the file type. lstat looks at the entry itself, so a link
// would show its own mode and not that of its target.
mode_t ModeOf(const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(lstat(file.c_str(), &info), 0) << file;
    return info.st_mode & 07777;
}

TEST_F(PreferenceStoreTest, ASecondProcessOnTheFolderIsRefusedAndChangesNothing) {
    PreferenceStore& store = PreferenceStore::Open(folder.path());
    store.SetInt("points", 300);
    store.Flush();
    // What the second process would have done with its own, older cache.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The exit code carries the outcome to the parent: 0 means the store opened, 3 that it was
        // refused with the expected reason, 4 that it was refused with another.
        try {
            PreferenceStore::Open(folder.path()).SetInt("points", 0);
            PreferenceStore::CloseCurrent();
            // _exit ends the child at once, so it does not go on to run the remaining tests as a
            // second copy of the program.
            _exit(0);
        } catch (const StoreError& error) {
            _exit(std::string(error.what()).find("in use by another citydrive process") !=
                          std::string::npos
                      ? 3
                      : 4);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the second opener is refused with the reason";
    // The 0 that the child tried to write must not have replaced the saved 300.
    EXPECT_EQ(DiskRows(folder.path())["points"], "int:300");

    // Closed, the folder is free again.
    PreferenceStore::CloseCurrent();
    // The same attempt from a new process must now succeed, which shows that closing gave up the
    // hold on the folder.
    const pid_t next = fork();
    ASSERT_GE(next, 0);
    if (next == 0) {
        try {
            PreferenceStore::Open(folder.path());
            _exit(0);
        } catch (const StoreError&) {
            _exit(4);
        }
    }
    ASSERT_EQ(waitpid(next, &status, 0), next);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(PreferenceStoreTest, TheStoresFilesArePrivateWhateverTheFolderAndTheUmask) {
    const std::filesystem::path db = folder.path() / PreferenceStore::kDatabaseFileName;
    // A folder open to others and a umask of 022 would let a new file end up as 0644, so the 0600
    // checked below has to come from the store.
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    const mode_t savedMask = umask(022);
    PreferenceStore& store = PreferenceStore::Open(folder.path());
    store.SetString("scoreOutbox", "[]");
    store.Flush();
    // The umask belongs to the whole process, so it is put back before any check can end the test
    // early.
    umask(savedMask);
    // The WAL and SHM files live while the store is open.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::path file = db;
        // += appends to the file name itself, while / would start a new path component.
        file += suffix;
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_EQ(ModeOf(file), 0600u) << file;
    }
    PreferenceStore::CloseCurrent();

    // A store that an older build left readable is narrowed at its next open.
    ASSERT_EQ(chmod(db.c_str(), 0644), 0);
    PreferenceStore::Open(folder.path());
    EXPECT_EQ(ModeOf(db), 0600u);
    EXPECT_EQ(PreferenceStore::Current().GetString("scoreOutbox"), "[]");
}

TEST_F(PreferenceStoreTest, AReadOnlyOpenCreatesNothingAndCannotSave) {
    const std::filesystem::path absent = folder.path() / "never-made";
    // A read-only open of a folder that does not exist gives an empty store and no error.
    PreferenceStore& empty = PreferenceStore::Open(absent, PreferenceStore::Access::ReadOnly);
    EXPECT_TRUE(empty.Entries().empty());
    EXPECT_FALSE(std::filesystem::exists(absent));

    PreferenceStore::Open(folder.path()).SetInt("points", 7);
    PreferenceStore::CloseCurrent();
    // The listing before and after shows whether the reader left extra files beside the database,
    // such as a WAL.
    std::vector<std::filesystem::path> before;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        before.push_back(entry.path());
    }
    PreferenceStore& reader =
        PreferenceStore::Open(folder.path(), PreferenceStore::Access::ReadOnly);
    EXPECT_EQ(reader.GetInt("points"), 7);
    // The cache accepts the change even in a read-only store; only the flush reports that it
    // cannot be saved.
    reader.SetInt("points", 8);
    EXPECT_THROW(reader.Flush(), StoreError);
    // The change to 8 is still pending, and closing would try to flush it again, so the store is
    // given up without saving.
    PreferenceStore::AbandonCurrent();
    std::vector<std::filesystem::path> after;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        after.push_back(entry.path());
    }
    // A directory is listed in no fixed order, so both lists are sorted before they are compared.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    EXPECT_EQ(DiskRows(folder.path())["points"], "int:7");
}

TEST_F(PreferenceStoreTest, AFlushThatCannotSaveThrowsAndKeepsTheChangesForTheNextOne) {
    PreferenceStore& store = PreferenceStore::Open(folder.path());
    store.SetInt("points", 1);
    store.Flush();
    // Another writer holds the database for longer than the busy timeout.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((folder.path() / PreferenceStore::kDatabaseFileName).c_str(), &other),
              SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once without changing a row, so the flush below
    // finds the database locked for as long as this transaction is open.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store.SetInt("points", 2);
    EXPECT_THROW(store.Flush(), StoreError);
    // The failed flush must keep the change pending; the later flush then saves 2 without its
    // being set again.
    EXPECT_TRUE(store.HasPendingChanges());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    store.Flush();
    EXPECT_EQ(DiskRows(folder.path())["points"], "int:2");
}

// A data folder reached through a linked folder is the player's choice and
// works; the database file itself as a link is still refused.
TEST_F(PreferenceStoreTest, AFolderReachedThroughALinkOpensButALinkedDatabaseIsRefused) {
    std::filesystem::create_directory(folder.path() / "real");
    std::filesystem::create_directory_symlink(folder.path() / "real", folder.path() / "link");
    // The "data" folder does not exist yet, so the store also has to create it through the link.
    PreferenceStore::Open(folder.path() / "link" / "data").SetInt("points", 3);
    PreferenceStore::CloseCurrent();
    // Read by the real path, which shows that the file was made in the link's target.
    EXPECT_EQ(DiskRows(folder.path() / "real" / "data")["points"], "int:3");
    EXPECT_EQ(PreferenceStore::Open(folder.path() / "link" / "data").GetInt("points"), 3);
    PreferenceStore::CloseCurrent();

    // This folder is a real one and the link's target is a store that opened a moment ago, so the
    // link alone is the reason for the refusal.
    std::filesystem::create_directory(folder.path() / "linked-file");
    std::filesystem::create_symlink(
        folder.path() / "real" / "data" / PreferenceStore::kDatabaseFileName,
        folder.path() / "linked-file" / PreferenceStore::kDatabaseFileName);
    EXPECT_THROW(PreferenceStore::Open(folder.path() / "linked-file"), StoreError);
}

// A folder whose path is too long for the database says so, instead of
// failing as a file that cannot be opened.
TEST_F(PreferenceStoreTest, AFolderPathTooLongForTheDatabaseIsRefusedSayingSo) {
    std::filesystem::path deep = folder.path();
    // Each step adds 61 bytes, a separator and a name of 60. The names stay well under the usual
    // limit of 255 for one name, so only the length of the whole path can be at fault.
    while (deep.native().size() <= PreferenceStore::kMaxDatabasePathBytes) {
        deep /= std::string(60, 'd');
    }
    try {
        PreferenceStore::Open(deep);
        FAIL() << "opened a store at a path of " << deep.native().size() << " bytes";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("path is longer than"), std::string::npos) << e.what();
    }
}

// --- stores written by earlier builds

// The prefs table exactly as earlier builds created it.
constexpr const char* kOlderPrefsTable =
    "CREATE TABLE IF NOT EXISTS prefs ( key TEXT PRIMARY KEY NOT NULL,"
    " kind TEXT NOT NULL CHECK (kind IN ('int', 'float', 'text')), value) WITHOUT ROWID";

// Runs `sql` on the store's file through a connection of its own; a step
// that fails fails the test.
void RunOnFile(const std::filesystem::path& dataDir, const std::string& sql) {
    sqlite3* db = nullptr;
    // ASSERT_EQ returns from the function when it fails, which is allowed only in a function that
    // returns void.
    ASSERT_EQ(sqlite3_open((dataDir / PreferenceStore::kDatabaseFileName).c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "") << " in " << sql;
    // SQLite allocated the message, so its own function frees it; a null pointer is accepted when
    // there was no error.
    sqlite3_free(error);
    sqlite3_close(db);
}

// A first result of `sql` on the store's file, as text.
std::string QueryFile(const std::filesystem::path& dataDir, const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2((dataDir / PreferenceStore::kDatabaseFileName).c_str(), &db,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // The markers in brackets tell a query without a row and a NULL result apart from a real
    // value.
    std::string result = "(no row)";
    if (sqlite3_step(query) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
        // Copied into a string here because the column's text is gone once the statement is
        // finalized.
        result = text != nullptr ? text : "(null)";
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return result;
}

// Gives the stored SQL of all tables and indexes as one text, in the order of their rows, so two
// databases can be compared with a single equality check.
std::string SchemaOf(const std::filesystem::path& dataDir) {
    return QueryFile(dataDir,
                     "SELECT group_concat(type || ' ' || name || ': ' || sql, char(10)) FROM"
                     " (SELECT * FROM sqlite_master ORDER BY rowid)");
}

// How many temporary tables a write of one row builds at every run; on a
// connection that may write: a read-only one compiles no CHECK.
int TablesBuiltByAWrite(const std::filesystem::path& dataDir) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((dataDir / PreferenceStore::kDatabaseFileName).c_str(), &db), SQLITE_OK);
    sqlite3_stmt* program = nullptr;
    // EXPLAIN lists the steps of the compiled statement instead of running it, so nothing is
    // inserted and the parameters need no values.
    EXPECT_EQ(sqlite3_prepare_v2(db,
                                 "EXPLAIN INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)"
                                 " ON CONFLICT (key) DO UPDATE SET kind = excluded.kind,"
                                 " value = excluded.value",
                                 -1, &program, nullptr),
              SQLITE_OK);
    int built = 0;
    while (sqlite3_step(program) == SQLITE_ROW) {
        // Column 1 holds the name of the step, and OpenEphemeral is the one that makes a temporary
        // table. The comparison adds 1 for a match and 0 otherwise.
        built += std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(program, 1))) ==
                 "OpenEphemeral";
    }
    sqlite3_finalize(program);
    sqlite3_close(db);
    return built;
}

// A store as an earlier build left it: WAL, private, a value of every kind.
void WriteOlderStore(const std::filesystem::path& dataDir) {
    std::filesystem::create_directories(dataDir);
    // The rows are written with plain SQL and not through the store, so they do not depend on how
    // the present code saves. The NaN is stored as NULL.
    RunOnFile(dataDir, std::string("PRAGMA journal_mode=WAL; ") + kOlderPrefsTable +
                           "; INSERT INTO prefs (key, kind, value) VALUES"
                           " ('min', 'int', -2147483648), ('tenth', 'float', 0.1),"
                           " ('nan', 'float', NULL), ('empty', 'text', ''),"
                           " ('utf8', 'text', 'Zürich 東京'), ('outbox', 'text', '[{\"s\":1}]')");
    ASSERT_EQ(chmod((dataDir / PreferenceStore::kDatabaseFileName).c_str(), 0600), 0);
}

void ExpectOlderValues(PreferenceStore& store) {
    EXPECT_EQ(store.GetInt("min"), std::numeric_limits<std::int32_t>::min());
    // The column holds 0.1 as a double, so the expected value is the same double narrowed to
    // float.
    EXPECT_EQ(store.GetFloat("tenth"), static_cast<float>(0.1));
    EXPECT_TRUE(std::isnan(store.GetFloat("nan")));
    EXPECT_TRUE(store.HasKey("empty"));
    EXPECT_EQ(store.GetString("utf8"), "Zürich 東京");
    EXPECT_EQ(store.GetString("outbox"), "[{\"s\":1}]");
    // Six rows were inserted, so a count of six shows that none was lost and none added.
    EXPECT_EQ(store.Entries().size(), 6U);
}

TEST_F(PreferenceStoreTest, AStoreOfAnEarlierBuildIsRebuiltOnceWhenOpenedForWriting) {
    TempFolder fresh;
    // A store made by the present code supplies the schema that the rebuilt one must match, and
    // shows that its writes build no temporary table.
    PreferenceStore::Open(fresh.path()).SetInt("points", 1);
    PreferenceStore::CloseCurrent();
    ASSERT_EQ(TablesBuiltByAWrite(fresh.path()), 0) << SchemaOf(fresh.path());

    WriteOlderStore(folder.path());
    const std::filesystem::path file = folder.path() / PreferenceStore::kDatabaseFileName;
    // Taken before any open, so the rows after the rebuild are compared with what the older file
    // really held.
    const std::map<std::string, std::string> rows = DiskRows(folder.path());
    const std::string olderSchema = SchemaOf(folder.path());
    ASSERT_GT(TablesBuiltByAWrite(folder.path()), 0) << "the older table is not the older form";

    // A reader takes the older table as it is and leaves the file alone.
    const std::string bytes = ReadWholeFile(file);
    ExpectOlderValues(PreferenceStore::Open(folder.path(), PreferenceStore::Access::ReadOnly));
    // The reader is given up without a flush, and the byte comparison that follows shows that
    // reading did not convert the file.
    PreferenceStore::AbandonCurrent();
    EXPECT_EQ(ReadWholeFile(file), bytes);

    // This open, the first one for writing, does the rebuild; the values must already be right in
    // the same session.
    ExpectOlderValues(PreferenceStore::Open(folder.path()));
    PreferenceStore::CloseCurrent();
    EXPECT_EQ(DiskRows(folder.path()), rows);
    EXPECT_EQ(SchemaOf(folder.path()), SchemaOf(fresh.path())) << "was\n" << olderSchema;
    EXPECT_EQ(TablesBuiltByAWrite(folder.path()), 0);

    // Once: the next open changes no schema, and saving goes on as before.
    const std::string version = QueryFile(folder.path(), "PRAGMA schema_version");
    PreferenceStore& again = PreferenceStore::Open(folder.path());
    ExpectOlderValues(again);
    // 0.5 is exact in binary, so it appears on disk as 0.5 without rounding digits.
    again.SetFloat("tenth", 0.5f);
    again.DeleteKey("empty");
    again.Flush();
    EXPECT_EQ(QueryFile(folder.path(), "PRAGMA schema_version"), version);
    EXPECT_EQ(DiskRows(folder.path())["tenth"], "float:0.5");
    EXPECT_EQ(DiskRows(folder.path()).count("empty"), 0U);
}

// The rebuild is all or nothing: one that cannot run leaves the older table,
// which keeps every value and still saves.
TEST_F(PreferenceStoreTest, AStoreThatCannotBeRebuiltKeepsItsOlderTableAndWorks) {
    WriteOlderStore(folder.path());
    // A table that already has this name makes the rebuild fail, which gives the test a way to
    // stop it.
    RunOnFile(folder.path(), "CREATE TABLE prefs_before_rebuild (x)");
    const std::string olderSchema = SchemaOf(folder.path());
    // The open itself must not throw: a rebuild that fails is no reason to refuse the store.
    PreferenceStore& store = PreferenceStore::Open(folder.path());
    ExpectOlderValues(store);
    store.SetInt("points", 5);
    store.Flush();
    // Equal schemas mean that the attempt left nothing behind: the older table and the blocking
    // one are as they were, with no half-built table beside them.
    EXPECT_EQ(SchemaOf(folder.path()), olderSchema);
    EXPECT_EQ(DiskRows(folder.path())["points"], "int:5");
    EXPECT_EQ(DiskRows(folder.path())["utf8"], "text:'Zürich 東京'");
}

}  // namespace
}  // namespace citydrive
