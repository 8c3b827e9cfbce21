/*
 * Runs the prefs command in-process on a temporary folder and checks its status, its two output
 * streams and what the store holds afterwards. Run wraps a test's arguments with the program name,
 * the command and the data folder; RunRaw parses the result with a fresh CLI::App that writes to
 * string streams, so a call stands for one start of the program. Some tests also reach the folder
 * directly, through PreferenceStore, SQLite or a file lock, to check the command's work or to get
 * in its way.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "PrefsCommand.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/ProtectedValues.h"
#include "platform/store/StoreTestFiles.h"

namespace citydrive {
namespace {

using testing::AnyFileContains;
using testing::TempFolder;

struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

class PrefsCommandTest : public ::testing::Test {
  protected:
    void SetUp() override { PreferenceStore::ResetForTests(); }
    void TearDown() override { PreferenceStore::ResetForTests(); }

    // Runs `citydrive prefs ARGS... --data-dir FOLDER` in-process.
    Outcome Run(std::vector<std::string> args) {
        // args is this call's own copy, so a caller's list, such as c.args in the table of bad
        // input, stays as it was.
        args.insert(args.begin(), {"citydrive", "prefs"});
        args.insert(args.end(), {"--data-dir", dataDir.string()});
        return RunRaw(args);
    }

    static Outcome RunRaw(const std::vector<std::string>& args) {
        std::ostringstream out;
        std::ostringstream err;
        CLI::App app;
        AddPrefsCommand(app, out, err);
        // argv only points into the strings of args, which therefore have to outlive the parse.
        std::vector<const char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(arg.c_str());
        }
        int status = 0;
        try {
            app.parse(static_cast<int>(argv.size()), argv.data());
        } catch (const CLI::ParseError& error) {
            // Nothing else sets status, so a non-zero one reaches the tests through a ParseError;
            // exit prints what the error calls for to the given streams and returns its code.
            status = app.exit(error, out, err);
        }
        return {status, out.str(), err.str()};
    }

    TempFolder folder;
    // Only a path below the temporary folder: the fixture does not create it, so a test can tell
    // whether a command did. It is built from folder and must stay declared after it.
    std::filesystem::path dataDir = folder.path() / "data";
};

TEST_F(PrefsCommandTest, SetGetListDelete) {
    // num_coins, level3 and symbol are accepted without a kind, while ratio and note are given
    // one; an unknown name without a kind is refused, as "mystery" is further down.
    EXPECT_EQ(Run({"set", "num_coins", "1200"}).status, 0);
    EXPECT_EQ(Run({"set", "level3", "1"}).status, 0);
    EXPECT_EQ(Run({"set", "symbol", "BTC"}).status, 0);
    EXPECT_EQ(Run({"set", "ratio", "0.25", "--kind", "float"}).status, 0);
    EXPECT_EQ(Run({"set", "note", "42", "--text"}).status, 0);

    EXPECT_EQ(Run({"get", "num_coins"}).out, "1200\n");
    EXPECT_EQ(Run({"get", "ratio"}).out, "0.25\n");
    // The lines come sorted by key, not in the order of setting: level3 was set second and is
    // listed first.
    EXPECT_EQ(Run({"list"}).out,
              "level3\tint\t1\n"
              "note\ttext\t42\n"
              "num_coins\tint\t1200\n"
              "ratio\tfloat\t0.25\n"
              "symbol\ttext\tBTC\n");

    EXPECT_EQ(Run({"delete", "symbol"}).status, 0);
    const Outcome gone = Run({"get", "symbol"});
    EXPECT_EQ(gone.status, 2);
    EXPECT_EQ(gone.out, "");

    // Reads the values through the store itself, so that get and list cannot merely agree with
    // each other. note is still text here, although "42" would also read as a number.
    PreferenceStore& store = PreferenceStore::Open(dataDir);
    EXPECT_EQ(store.GetInt("num_coins"), 1200);
    EXPECT_EQ(store.GetInt("level3"), 1);
    EXPECT_EQ(store.GetString("note"), "42");
    EXPECT_FALSE(store.HasKey("symbol"));
}

TEST_F(PrefsCommandTest, ProtectedValuesAreSealedHiddenAndRevealedOnlyOnRequest) {
    ASSERT_EQ(Run({"set", "idtoken", "SOMETOKEN"}).status, 0);
    // Searches the stored files for the plain token, since hiding it in the output alone would not
    // be enough.
    EXPECT_FALSE(AnyFileContains(dataDir, "SOMETOKEN"));
    EXPECT_EQ(Run({"list"}).out, "idtoken\ttext\t(protected)\n");

    const Outcome hidden = Run({"get", "idtoken"});
    EXPECT_EQ(hidden.status, 0);
    EXPECT_EQ(hidden.out.find("SOMETOKEN"), std::string::npos);
    EXPECT_TRUE(hidden.out.starts_with("(protected)"));
    EXPECT_EQ(Run({"get", "idtoken", "--reveal"}).out, "SOMETOKEN\n");

    // A plain value left under a protected key is hidden as well.
    PreferenceStore::Open(dataDir).SetString("playerpwd", "plain-pw");
    // Closed again so that the command below opens the folder for itself, as a new process would.
    PreferenceStore::CloseCurrent();
    EXPECT_EQ(Run({"list"}).out.find("plain-pw"), std::string::npos);
}

TEST_F(PrefsCommandTest, BadInputGivesOneLineAndStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    // The rows fail for different reasons: 99999999999 is a whole number but lies above
    // 2147483647, the largest 32-bit int, and num_coins with --text is refused although 5 is a
    // good value for it.
    const Case cases[] = {
        {{"set", "mystery", "1"}, "mystery"},
        {{"set", "num_coins", "lots"}, "lots"},
        {{"set", "num_coins", "99999999999"}, "99999999999"},
        {{"set", "num_coins", "5", "--text"}, "num_coins"},
        {{"set", "ratio", "1.5x", "--float"}, "1.5x"},
        {{"get", "absent"}, "absent"},
        {{"delete", "absent"}, "absent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        ASSERT_FALSE(outcome.err.empty());
        // The first newline must also be the last character, which makes the message exactly one
        // line. For an empty text both sides would be npos and compare equal, hence the check
        // before it.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        EXPECT_NE(outcome.err.find(c.mentions), std::string::npos) << outcome.err;
    }
    // None of them wrote anything.
    EXPECT_EQ(Run({"list"}).out, "");
}

TEST_F(PrefsCommandTest, AStoreThatCannotOpenIsReportedWithItsFile) {
    // A plain file stands where the parent folder should be, so the data folder cannot be created
    // below it. RunRaw is used because Run would add its own --data-dir.
    testing::WriteWholeFile(folder.path() / "blocker", "x");
    const std::string badDir = (folder.path() / "blocker" / "data").string();
    const Outcome outcome = RunRaw({"citydrive", "prefs", "list", "--data-dir", badDir});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find(badDir), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
}

TEST_F(PrefsCommandTest, ReadingCommandsOnAMissingFolderCreateNothing) {
    const Outcome list = Run({"list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "");
    const Outcome get = Run({"get", "num_coins"});
    EXPECT_EQ(get.status, 2);
    EXPECT_NE(get.err.find("num_coins"), std::string::npos) << get.err;
    EXPECT_FALSE(std::filesystem::exists(dataDir));
}

TEST_F(PrefsCommandTest, AWriteThatCannotBeSavedFailsTheCommand) {
    ASSERT_EQ(Run({"set", "num_coins", "1"}).status, 0);
    // Another writer holds the database past the busy timeout.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dataDir / PreferenceStore::kDatabaseFileName).c_str(), &other),
              SQLITE_OK);
    // IMMEDIATE takes SQLite's write lock at once, without a write of its own, so the command's
    // write has to wait and then give up.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const Outcome outcome = Run({"set", "num_coins", "2"});
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    EXPECT_NE(outcome.err.find("cannot"), std::string::npos) << outcome.err;
    EXPECT_EQ(Run({"get", "num_coins"}).out, "1\n");
}

TEST_F(PrefsCommandTest, AFolderInUseByAnotherProcessIsRefused) {
    ASSERT_EQ(Run({"set", "num_coins", "1"}).status, 0);
    // Opened without O_CREAT, so the first set must have left the lock file behind. A flock
    // belongs to the open file description, so this second opening conflicts with the store's own
    // even within one process; closing it lets the last get through.
    const int held = open((dataDir / PreferenceStore::kLockFileName).c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const Outcome outcome = Run({"set", "num_coins", "2"});
    close(held);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("in use by another citydrive process"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(Run({"get", "num_coins"}).out, "1\n");
}

}  // namespace
}  // namespace citydrive
