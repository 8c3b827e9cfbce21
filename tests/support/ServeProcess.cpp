/*
 * Starts a server binary as a child process and learns its port from the first line it prints. The
 * constructor writes a key file, builds the arguments, forks, and reads the child's standard
 * output through a pipe up to a newline or end of file, so it blocks until the server reports or
 * exits. The destructor stops the child and reaps it.
 */
#include "support/ServeProcess.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>

namespace citydrive::testing {

ServeProcess::ServeProcess(const std::string& binary, const std::filesystem::path& folder,
                           const std::vector<std::string>& extra, rlim_t descriptors) {
    const auto key = folder / "serve-shared.key";
    std::ofstream(key) << "serve-process-shared-signing-key-0\n";
    chmod(key.c_str(), 0600);
    std::vector<std::string> args = {binary,
                                     "serve",
                                     "--listen",
                                     "127.0.0.1:0",
                                     "--db",
                                     (folder / "serve.db").string(),
                                     "--private-key-file",
                                     key.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // argv only borrows from args, which must not change from here to execv().
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) {
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        // Only calls that are safe between fork and exec.
        if (descriptors != 0) {
            const rlimit limit{descriptors, descriptors};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        // Reached when execv() fails: the pipe closes, the parent reads no line and port() stays
        // 0.
        _exit(127);
    }
    // Otherwise the parent would hold a write end itself and never see end of file if the child
    // died.
    close(out[1]);
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
        startLine_ += c;
    }
    close(out[0]);
    std::smatch match;
    // The loopback address followed by :41873/ gives 41873; the slash has to follow the digits.
    if (std::regex_search(startLine_, match, std::regex(R"(127\.0\.0\.1:(\d+)/)"))) {
        port_ = std::stoi(match[1]);
    }
}

ServeProcess::~ServeProcess() {
    // pid_ is -1 if the fork failed, and kill(-1) would signal every process it may reach.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

void RaiseDescriptorLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace citydrive::testing
