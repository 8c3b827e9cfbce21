/*
 * Spawns the game binary once per case, waits until its scratch folders exist, sends it a signal
 * and checks that it died by that signal and left the scratch parent empty. ScratchParent gives
 * the child a parent folder of its own through the environment, and Entries and HasEach poll that
 * folder. The folders must be seen before the signal goes out, or an empty parent at the end would
 * prove nothing.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/StoreTestFiles.h"

extern char** environ;

namespace citydrive {
namespace {

using testing::TempFolder;

struct StopCase {
    const char* name;
    std::vector<std::string> args;
    int signal;
    // The scratch folders the run makes before it can be stopped.
    std::vector<const char*> folders;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

// A folder where the run's memory folder would be: in /dev/shm when that is
// a memory file system (the run takes it by XDG_RUNTIME_DIR), else in the
// temporary folder (the run takes it by TMPDIR).
class ScratchParent {
  public:
    ScratchParent() {
        struct statfs info {};
        // A failed statfs counts as no memory file system, so a machine without /dev/shm falls
        // back to the temporary folder.
        const bool memory = statfs("/dev/shm", &info) == 0 && info.f_type == 0x01021994;
        std::string pattern =
            ((memory ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
             "citydrive-stop-test-XXXXXX")
                .string();
        // mkdtemp replaces the X's in place, so the buffer has to be writable. On failure path_
        // stays empty, which the test asserts against.
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchParent() {
        // With an error code to fill, remove_all reports a failure there instead of throwing out
        // of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchParent(const ScratchParent&) = delete;
    ScratchParent& operator=(const ScratchParent&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

std::vector<std::string> Entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Extra names do not matter, and an empty prefix list is met at once.
bool HasEach(const std::vector<std::string>& names, const std::vector<const char*>& prefixes) {
    for (const char* prefix : prefixes) {
        bool found = false;
        for (const auto& name : names) {
            found = found || name.starts_with(prefix);
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

class StopSignalsTest : public ::testing::TestWithParam<StopCase> {};

// The run writes its transcript and its log into pipes nobody reads, which
// hold one page: it blocks there, folders made, until the signal comes, so
// the signal never races the run's own end.
TEST_P(StopSignalsTest, AStoppedRunRemovesItsScratchFoldersAndEndsByTheSignal) {
    const StopCase& c = GetParam();
    ScratchParent scratch;
    ASSERT_FALSE(scratch.path().empty());
    TempFolder picture;
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + scratch.path().string(),
                                    "TMPDIR=" + scratch.path().string(),
                                    "CITYDRIVE_LOG_LEVEL=trace"};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The names set above are left out of the copy; with two entries of one name, it would
        // depend on the lookup which one the child reads.
        if (!entry.starts_with("XDG_RUNTIME_DIR=") && !entry.starts_with("TMPDIR=") &&
            !entry.starts_with("CITYDRIVE_LOG_LEVEL=")) {
            env.push_back(entry);
        }
    }
    std::vector<std::string> args = {CITYDRIVE_GAME_BINARY};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (args[1] == "screenshot") {
        args.insert(args.end(), {"--out", (picture.path() / "shot.png").string()});
    }
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change between here and the
    // spawn. The same holds for env below.
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    int out[2];
    int err[2];
    // The close-on-exec flag keeps the child from inheriting both ends of each pipe. The copies
    // made by dup2 do not carry the flag, so its stdout and stderr stay open.
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    fcntl(out[1], F_SETPIPE_SZ, 4096);
    fcntl(err[1], F_SETPIPE_SZ, 4096);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Just the write ends are closed here. Closing the read ends before the child is reaped would
    // send a blocked writer SIGPIPE, and it would end by the wrong signal.
    close(out[1]);
    close(err[1]);

    // Waits on what can be seen: the folders, or the run's end.
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!HasEach(Entries(scratch.path()), c.folders) &&
           std::chrono::steady_clock::now() < deadline) {
        // A child reaped here no longer owns its pid, so the assertion on ended must stop the test
        // before kill could reach another process.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(ended) << "the run ended before it was stopped";
    ASSERT_TRUE(HasEach(Entries(scratch.path()), c.folders)) << "no scratch folders were made";
    kill(pid, c.signal);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(out[0]);
    close(err[0]);
    // A run that catches the signal and then exits with a status fails here: after its cleanup it
    // has to die of the signal itself.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
    EXPECT_EQ(Entries(scratch.path()), std::vector<std::string>{});
}

const StopCase kStopCases[] = {
    {"DemoOnSigterm", {"demo"}, SIGTERM, {"citydrive-run-", "citydrive-server-"}},
    {"PlayOnSigint", {"play", "--levels", "0-49"}, SIGINT, {"citydrive-run-", "citydrive-server-"}},
    {"ScreenshotOnSigterm",
     {"screenshot", "--scene", "level", "--level", "3", "--at", "3600", "--logged-in"},
     SIGTERM,
     {"citydrive-run-", "citydrive-server-"}},
};

INSTANTIATE_TEST_SUITE_P(Runs, StopSignalsTest, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace citydrive
