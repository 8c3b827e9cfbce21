/*
 * Sets up and tears down a throwaway PostgreSQL server by running its own programs as child
 * processes. Start picks the program folder and the account, makes a temporary folder, runs initdb
 * once and then pg_ctl until a port works. StopIn needs only the folder's path, so it also serves
 * a process that never held the object. Both go through Run, which appends program output to
 * setup.log, and Start's exceptions quote the end of the logs. Once folder_ is set, a failure in
 * Start cleans up through the destructor.
 */
#include "PgTestCluster.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace citydrive::testing {

namespace {

// Binding to port 0 makes the kernel pick a free port, which getsockname then reads back. The
// socket is closed before returning, so the port is not reserved for the caller.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("cannot open a socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    if (port == 0) {
        throw std::runtime_error("no free loopback port");
    }
    return port;
}

// The version folders of Debian's packages, newest first.
std::vector<std::filesystem::path> VersionBinDirs() {
    std::vector<std::pair<int, std::filesystem::path>> found;
    std::error_code error;
    // With an error code passed, a missing folder gives an empty loop instead of an exception, and
    // BinDir goes on to the PATH.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit) &&
            std::filesystem::exists(entry.path() / "bin" / "initdb")) {
            found.emplace_back(std::stoi(name), entry.path() / "bin");
        }
    }
    // Versions are compared as numbers, so 16 comes before 9; as text, 9 would come first.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a > b; });
    std::vector<std::filesystem::path> dirs;
    for (auto& [version, dir] : found) {
        dirs.push_back(std::move(dir));
    }
    return dirs;
}

}  // namespace

std::filesystem::path PgTestCluster::BinDir() {
    // A folder named here wins over any found one and is not checked until Run looks for the
    // program; an empty value counts as unset.
    if (const char* dir = std::getenv("CITYDRIVE_PG_BINDIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    const auto dirs = VersionBinDirs();
    if (!dirs.empty()) {
        return dirs.front();
    }
    // Elsewhere than Debian the programs may simply be on the PATH.
    if (const char* path = std::getenv("PATH"); path != nullptr) {
        std::stringstream folders(path);
        for (std::string folder; std::getline(folders, folder, ':');) {
            // Both programs must be in the same folder, so that initdb and pg_ctl come from one
            // installation.
            if (!folder.empty() && ::access((folder + "/initdb").c_str(), X_OK) == 0 &&
                ::access((folder + "/pg_ctl").c_str(), X_OK) == 0) {
                return folder;
            }
        }
    }
    throw std::runtime_error(
        "PostgreSQL's server programs (initdb, pg_ctl) were not found in /usr/lib/postgresql/*/bin "
        "or on the PATH; install Debian's postgresql package (scripts/bootstrap does)");
}

PgTestCluster::Owner PgTestCluster::ServerOwner() {
    if (::geteuid() != 0) {
        return {};
    }
    const passwd* user = ::getpwnam("postgres");
    if (user == nullptr) {
        throw std::runtime_error(
            "running as root, and PostgreSQL refuses root: the package's user \"postgres\" does "
            "not exist (install Debian's postgresql package)");
    }
    return {true, user->pw_uid, user->pw_gid};
}

int PgTestCluster::Run(const Owner& owner, const std::filesystem::path& program,
                       const std::vector<std::string>& args, const std::filesystem::path& log) {
    // Checked before the fork so the caller gets the reason as an exception; a failed execve in
    // the child shows only as status 127.
    if (::access(program.c_str(), X_OK) != 0) {
        throw std::runtime_error("cannot run " + program.string() + ": " + std::strerror(errno));
    }
    // Everything the child needs is made before fork: after it, in a
    // process with threads, only async-signal-safe calls are allowed.
    std::vector<std::string> argvText{program.string()};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of argvText, which must not change or grow from here
    // until execve.
    for (auto& arg : argvText) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // The child gets only these variables, so the caller's PGPORT, PGDATA or language cannot alter
    // what the programs do.
    std::string envText[] = {"PATH=/usr/bin:/bin", "LC_ALL=C", "LANG=C", "TZ=UTC"};
    std::vector<char*> envp;
    for (auto& entry : envText) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const std::string logText = log.string();
    const std::string workDir = log.parent_path().string();
    const int logFd = ::open(logText.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd < 0) {
        throw std::runtime_error("cannot write " + logText);
    }
    if (owner.other && ::fchown(logFd, owner.uid, owner.gid) != 0) {
        ::close(logFd);
        throw std::runtime_error("cannot hand " + logText + " to the postgres user");
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(logFd);
        throw std::runtime_error("cannot fork");
    }
    if (child == 0) {
        const int nullFd = ::open("/dev/null", O_RDONLY);
        // The copies made by dup2 do not inherit close-on-exec, so output still reaches the log
        // after execve while logFd itself closes.
        if (nullFd < 0 || ::dup2(nullFd, 0) < 0 || ::dup2(logFd, 1) < 0 || ::dup2(logFd, 2) < 0) {
            ::_exit(126);
        }
        // The user id goes last: once it is given up, the process may no longer change its groups.
        if (owner.other && (::setgroups(0, nullptr) != 0 || ::setgid(owner.gid) != 0 ||
                            ::setuid(owner.uid) != 0)) {
            ::_exit(126);
        }
        // The postgres user may have no access to the caller's working directory, while the log's
        // folder has been handed to it.
        if (::chdir(workDir.c_str()) != 0) {
            ::_exit(126);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(logFd);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("cannot wait for " + program.string());
        }
    }
    // Death by a signal also yields a non-zero status: signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string PgTestCluster::Tail(const std::filesystem::path& log) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

std::unique_ptr<PgTestCluster> PgTestCluster::Start(const std::vector<std::string>& settings) {
    const std::filesystem::path bin = BinDir();
    const Owner owner = ServerOwner();
    std::string pattern = (std::filesystem::temp_directory_path() / "citydrive-pg-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name. The folder is open
    // to its owner alone, hence the chown below for another user.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder for PostgreSQL");
    }
    std::unique_ptr<PgTestCluster> cluster(new PgTestCluster());
    cluster->folder_ = pattern;
    if (owner.other && ::chown(pattern.c_str(), owner.uid, owner.gid) != 0) {
        throw std::runtime_error("cannot hand " + pattern + " to the postgres user");
    }
    const std::filesystem::path data = cluster->folder_ / "data";
    const std::filesystem::path log = cluster->folder_ / "setup.log";
    // A loopback cluster of the tests alone: local logins are trusted.
    if (Run(owner, bin / "initdb",
            {"-D", data.string(), "-U", "postgres", "--auth=trust", "--encoding=UTF8", "--locale=C",
             "--no-sync", "--no-instructions"},
            log) != 0) {
        throw std::runtime_error("initdb failed:\n" + Tail(log));
    }
    // A port found free may be taken by another process before the server
    // binds it; another is tried then.
    for (int attempt = 0;; ++attempt) {
        cluster->port_ = FreeLoopbackPort();
        std::string options =
            "-c listen_addresses=127.0.0.1 -c port=" + std::to_string(cluster->port_) +
            " -c unix_socket_directories='" + cluster->folder_.string() +
            "' -c max_connections=600"
            " -c shared_buffers=64MB -c max_parallel_workers_per_gather=0";
        // PostgreSQL lets the last value of a repeated option win, so a passed max_connections=50
        // beats the 600 above. All options travel as one string, so a value with spaces needs its
        // own quotes.
        for (const std::string& setting : settings) {
            options += " -c " + setting;
        }
        // With -w, pg_ctl returns once the server is ready or 120 seconds have passed.
        if (Run(owner, bin / "pg_ctl",
                {"start", "-w", "-t", "120", "-D", data.string(), "-l",
                 (cluster->folder_ / "server.log").string(), "-o", options},
                log) == 0) {
            return cluster;
        }
        // Attempts count from 0, so the fourth failure is the one reported.
        if (attempt == 3) {
            throw std::runtime_error("PostgreSQL did not start:\n" + Tail(log) + "\n" +
                                     Tail(cluster->folder_ / "server.log"));
        }
    }
}

PgTestCluster::~PgTestCluster() {
    if (!released_ && !folder_.empty()) {
        try {
            StopIn(folder_);
        } catch (const std::exception&) {
            // Nothing more can be done in a destructor.
        }
    }
}

void PgTestCluster::StopIn(const std::filesystem::path& folder) {
    const std::filesystem::path data = folder / "data";
    // Without this file no server is up, for instance after a failed initdb, and only the folder
    // is left to remove. Fast mode disconnects clients instead of waiting for them.
    if (std::filesystem::exists(data / "postmaster.pid")) {
        Run(ServerOwner(), BinDir() / "pg_ctl", {"stop", "-w", "-m", "fast", "-D", data.string()},
            folder / "setup.log");
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string PgTestCluster::AdminAddress() const {
    // PgTestDatabase swaps what follows the last slash for its own name, so the database must stay
    // the final part.
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/postgres";
}

std::string PgTestCluster::SocketAddress() const {
    // A host starting with a slash means a socket folder to libpq; the port is still needed
    // because it is part of the socket's file name.
    return "postgresql://postgres@/postgres?host=" + folder_.string() +
           "&port=" + std::to_string(port_);
}

}  // namespace citydrive::testing
