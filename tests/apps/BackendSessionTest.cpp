/*
 * Checks how a BackendSession starts, saves and ends. Bad data folders, key files and backend
 * addresses are passed through the play and demo commands, which must refuse with one line and
 * status 2. The remaining tests build sessions directly and look at the folders, keys and balances
 * they leave behind. Because the current preference store is shared by the whole process,
 * StaticReset runs around the sessions so that one test's state does not reach the next.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/statfs.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "BackendSession.h"
#include "CommandRun.h"
#include "DemoCommand.h"
#include "PlayCommand.h"
#include "platform/engine/StaticReset.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/StoreTestFiles.h"
#include "service/EmbeddedServer.h"
#include "support/ScopedEnv.h"

namespace citydrive {
namespace {

using testing::CommandRun;
using testing::ReadWholeFile;
using testing::RunCommand;
using testing::TempFolder;
using testing::WriteWholeFile;

// Every file of a folder with its bytes.
std::map<std::string, std::string> Files(const std::filesystem::path& folder) {
    // The map is ordered by path, so two snapshots compare equal whatever order the directory walk
    // returns.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[entry.path().string()] = ReadWholeFile(entry.path());
        }
    }
    return files;
}

// One bad start: how to set it up and a part of the message that must name it.
struct StartCase {
    const char* name;
    // Prepares the scratch folder; gives the arguments after the command.
    std::function<std::vector<std::string>(const std::filesystem::path&)> prepare;
    const char* says;
};
// GoogleTest prints the case beside its test and in failure messages.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> DataDir(const std::filesystem::path& folder) {
    return {"--data-dir", folder.string()};
}

// Writes a key file of the given length where the session looks for it. The expected messages
// state that 32 bytes is the right length, so the callers use lengths around and far from it.
std::vector<std::string> KeyOf(const std::filesystem::path& scratch, std::size_t bytes) {
    std::filesystem::create_directory(scratch / "data");
    WriteWholeFile(scratch / "data" / "prefs.key", std::string(bytes, 'k'));
    return DataDir(scratch / "data");
}

const StartCase kStartCases[] = {
    {"DataFolderIsAFile",
     [](const auto& scratch) {
         WriteWholeFile(scratch / "file", "x");
         return DataDir(scratch / "file");
     },
     "not a folder"},
    {"DataFolderCannotBeCreated",
     [](const auto& scratch) {
         // The parent of the wanted folder is a regular file, so creating the folder must fail
         // even for a user with full rights.
         WriteWholeFile(scratch / "file", "x");
         return DataDir(scratch / "file" / "data");
     },
     "cannot create the data folder"},
    {"GarbageDatabase",
     [](const auto& scratch) {
         std::filesystem::create_directory(scratch / "data");
         // The file has a plausible size but lacks the header that every SQLite database begins
         // with.
         WriteWholeFile(scratch / "data" / "prefs.db", std::string(4096, '\x5a'));
         return DataDir(scratch / "data");
     },
     "not a preference database"},
    {"KeyFileOf0Bytes", [](const auto& scratch) { return KeyOf(scratch, 0); },
     "0 bytes instead of 32"},
    {"KeyFileOf31Bytes", [](const auto& scratch) { return KeyOf(scratch, 31); },
     "31 bytes instead of 32"},
    {"KeyFileOf33Bytes", [](const auto& scratch) { return KeyOf(scratch, 33); },
     "33 bytes instead of 32"},
    {"KeyFileOf64Bytes", [](const auto& scratch) { return KeyOf(scratch, 64); },
     "64 bytes instead of 32"},
    {"BackendNotHttp",
     [](const auto&) {
         return std::vector<std::string>{"--backend", "ftp://example.com/"};
     },
     "--backend: unsupported or malformed address"},
    {"BackendNotAnAddress",
     [](const auto&) {
         return std::vector<std::string>{"--backend", "example"};
     },
     "--backend: unsupported or malformed address"},
    {"BackendPlainHttpBeyondLoopback",
     [](const auto&) {
         return std::vector<std::string>{"--backend", "http://example.com/"};
     },
     "use https"},
    {"BackendWithoutASigningKey",
     [](const auto&) {
         // The address itself passes the earlier checks, so the refusal must be about the key.
         return std::vector<std::string>{"--backend", "https://backend.example/"};
     },
     "CITYDRIVE_PRIVATE_KEY"},
};

// Resets before and after each case, since a start that got further than it should would leave
// state for later tests.
class BackendSessionStartTest : public ::testing::TestWithParam<StartCase> {
  protected:
    void SetUp() override { StaticReset::RunAll(); }
    void TearDown() override { StaticReset::RunAll(); }
};

TEST_P(BackendSessionStartTest, PlayAndDemoRefuseBeforeAnythingStartsWithOneLineAndStatusTwo) {
    // Overrides whatever the caller's environment holds, so the result does not depend on the
    // machine the test runs on.
    const testing::ScopedEnv noKey("CITYDRIVE_PRIVATE_KEY", "");
    for (const char* command : {"play", "demo"}) {
        SCOPED_TRACE(command);
        TempFolder scratch;
        // The scratch folder is prepared afresh for each command, so demo never meets what play
        // left.
        std::vector<std::string> args = GetParam().prepare(scratch.path());
        args.insert(args.begin(), command);
        if (std::string(command) == "play") {
            // Only play is given a level range.
            args.insert(args.end(), {"--levels", "0-0"});
        }
        // Taken after the preparation, so the bad files themselves belong to what must stay
        // unchanged.
        const auto before = Files(scratch.path());
        const CommandRun run = RunCommand(args);

        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "") << "nothing started";
        // Finding the prefix at position 0 is a starts-with test; searching from 0 backwards looks
        // nowhere else.
        EXPECT_EQ(run.err.rfind("citydrive " + std::string(command) + ": ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
        // Exactly one line break means the message is one line and ends with it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(PreferenceStore::HasCurrent());
        auto after = Files(scratch.path());
        // Opening the folder may leave a lock file behind; it is the one new file allowed, so it
        // is dropped before the comparison.
        std::erase_if(after, [](const auto& file) { return file.first.ends_with("prefs.lock"); });
        EXPECT_EQ(after, before) << "the files are left as they were";
    }
}

INSTANTIATE_TEST_SUITE_P(Refusals, BackendSessionStartTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BackendSession, SaysWhenTheDeviceStateCannotBeSaved) {
    StaticReset::RunAll();
    TempFolder scratch;
    {
        BackendSession session({"", scratch.path() / "data"});
        PreferenceStore::Current().SetInt("num_coins", 100);
        // Shows that saving works first, so that the later problem can only come from the held
        // lock.
        EXPECT_EQ(session.SaveProblem(), std::nullopt);

        // Another writer holds the database past the busy timeout.
        sqlite3* other = nullptr;
        ASSERT_EQ(
            sqlite3_open((scratch.path() / "data" / PreferenceStore::kDatabaseFileName).c_str(),
                         &other),
            SQLITE_OK);
        // BEGIN IMMEDIATE takes SQLite's write lock at once, where a plain BEGIN would wait for
        // the first write and block nobody yet.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        PreferenceStore::Current().SetInt("num_coins", 200);
        // The result is kept and judged only after the rollback and close, so a failed assertion
        // does not leave the database locked while the session ends.
        const auto problem = session.SaveProblem();
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find("prefs.db"), std::string::npos) << *problem;
    }
    StaticReset::RunAll();
}

// A folder that cannot be examined counts as not in memory. A machine without /dev/shm therefore
// skips the stricter check instead of failing it.
bool InMemory(const std::filesystem::path& folder) {
    struct statfs info {};
    return statfs(folder.c_str(), &info) == 0 && info.f_type == 0x01021994;
}

// The in-process backend's database is thrown away with the session, so on
// a machine with a memory folder it never waits for a disk.
TEST(BackendSession, TheInProcessBackendKeepsItsThrowawayDatabaseInMemory) {
    StaticReset::RunAll();
    TempFolder scratch;
    // Declared outside the block because the folder is checked again once the session is
    // destroyed.
    std::filesystem::path backendFolder;
    {
        BackendSession session({"", scratch.path() / "data"});
        ASSERT_NE(session.server(), nullptr);
        backendFolder = session.server()->DataDir();
        EXPECT_TRUE(std::filesystem::exists(backendFolder / "citydrive-server.db"));
        if (InMemory("/dev/shm")) {
            EXPECT_TRUE(InMemory(backendFolder)) << backendFolder;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(backendFolder)) << "removed with the session";
    StaticReset::RunAll();
}

// Without --data-dir the device folder is thrown away with the session too:
// its saves and its removal at the end wait for no disk either.
TEST(BackendSession, AFreshDeviceFolderIsKeptInMemoryAndRemovedWithTheSession) {
    StaticReset::RunAll();
    std::filesystem::path deviceFolder;
    {
        BackendSession session({"", ""});
        deviceFolder = session.dataDir();
        // A real save, so the folder's removal is tested with a database in it.
        PreferenceStore::Current().SetInt("num_coins", 100);
        EXPECT_EQ(session.SaveProblem(), std::nullopt);
        EXPECT_TRUE(std::filesystem::exists(deviceFolder / PreferenceStore::kDatabaseFileName));
        if (InMemory("/dev/shm")) {
            EXPECT_TRUE(InMemory(deviceFolder)) << deviceFolder;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(deviceFolder)) << "removed with the session";
    StaticReset::RunAll();
}

// A kept local backend: the next session finds the account and the device
// its preferences, under the same keys (so old logins and signed bodies
// still hold); a fresh one starts over on both, and keeps what else the
// device folder holds.
TEST(BackendSession, AKeptBackendAndDeviceContinueAndAFreshStartForgetsBoth) {
    StaticReset::RunAll();
    TempFolder scratch;
    const auto device = scratch.path() / "device";
    // The kept backend lies inside the device folder, so a fresh start has to clear both without
    // removing the whole folder.
    const auto kept = device / "backend";
    const BackendSession::Options options{"", device, kept};
    constexpr const char* kEmail = "kept@citydrive.test";
    std::string key;
    {
        BackendSession session(options);
        ASSERT_NE(session.server(), nullptr);
        EXPECT_EQ(session.server()->DataDir(), kept);
        session.server()->admin().CreateUser(kEmail, "Kept-pass-9");
        session.server()->admin().Grant(kEmail, 700, "kept");
        // Compared with the keys of the two later sessions: equal after a normal start, different
        // after a fresh one.
        key = session.server()->PrivateKey();
        PreferenceStore::Current().SetInt("num_coins", 700);
    }
    // Drops the state held in memory, so the values seen by the next session must have come from
    // disk.
    StaticReset::RunAll();
    // The mask keeps only the read, write and execute bits. The keys file must be readable and
    // writable by its owner and closed to group and others, that is mode 0600.
    EXPECT_EQ(std::filesystem::status(kept / "keys").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    WriteWholeFile(device / "notes.txt", "the player's own");
    {
        BackendSession session(options);
        EXPECT_EQ(session.server()->admin().Balance(kEmail), 700);
        EXPECT_EQ(session.server()->PrivateKey(), key);
        EXPECT_EQ(PreferenceStore::Current().GetInt("num_coins"), 700);
    }
    StaticReset::RunAll();
    {
        BackendSession::Options fresh = options;
        fresh.fresh = true;
        BackendSession session(fresh);
        // Asking for the balance of an unknown account throws, which shows that the account is
        // gone and not merely emptied to 0.
        EXPECT_THROW(session.server()->admin().Balance(kEmail), std::exception);
        EXPECT_NE(session.server()->PrivateKey(), key);
        EXPECT_FALSE(PreferenceStore::Current().HasKey("num_coins"));
    }
    StaticReset::RunAll();
    EXPECT_EQ(ReadWholeFile(device / "notes.txt"), "the player's own");
    // A fresh start leaves a new backend database in the kept folder, not an empty place.
    EXPECT_TRUE(std::filesystem::exists(kept / "citydrive-server.db"));
}

// Keys that cannot be read stop the session before it starts, saying how to
// start over, and the device folder stays usable.
TEST(BackendSession, UnreadableKeptKeysAreRefusedWithTheWayOut) {
    StaticReset::RunAll();
    TempFolder scratch;
    const auto device = scratch.path() / "device";
    std::filesystem::create_directories(device / "backend");
    WriteWholeFile(device / "backend" / "keys", "short\n");
    try {
        BackendSession session({"", device, device / "backend"});
        // Reached only if the constructor did not throw; an exception of another type would also
        // fail the test.
        ADD_FAILURE() << "started on unreadable keys";
    } catch (const BackendSession::StartError& error) {
        EXPECT_NE(std::string(error.what()).find("--fresh"), std::string::npos) << error.what();
    }
    // The constructor failed part of the way, so it must have given up the current store as well.
    EXPECT_FALSE(PreferenceStore::HasCurrent());
    // The same folders with the fresh flag set: this start succeeds only if the refused one
    // released them.
    BackendSession session({"", device, device / "backend", true});
    EXPECT_NE(session.server(), nullptr);
    StaticReset::RunAll();
}

}  // namespace
}  // namespace citydrive
