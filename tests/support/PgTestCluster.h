#pragma once
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace citydrive::testing {

// A PostgreSQL server of the tests' own: a fresh cluster in a temporary
// folder, on a free loopback port and a socket in that folder, trusting
// local logins. PostgreSQL
// refuses to run as root, so under root it runs as the package's own user.
class PgTestCluster {
  public:
    // Throws, with the server's own words, when it cannot start. Each of
    // `settings` (NAME=VALUE) is set at start, after the tests' own.
    static std::unique_ptr<PgTestCluster> Start(const std::vector<std::string>& settings = {});
    // Stops the cluster and removes its folder, unless released.
    ~PgTestCluster();
    PgTestCluster(const PgTestCluster&) = delete;
    PgTestCluster& operator=(const PgTestCluster&) = delete;

    // The superuser's address of the maintenance database.
    std::string AdminAddress() const;
    // The same over the Unix-domain socket in the cluster's folder, as a
    // database on the servers' own machine is reached.
    std::string SocketAddress() const;
    const std::filesystem::path& folder() const { return folder_; }
    // Leaves the cluster running past this object (the ctest fixture's
    // start step); StopIn stops it later from another process.
    void Release() { released_ = true; }
    static void StopIn(const std::filesystem::path& folder);

  private:
    struct Owner {
        bool other = false;  // run as the package's user, not as ourselves
        uid_t uid = 0;
        gid_t gid = 0;
    };
    PgTestCluster() = default;
    static std::filesystem::path BinDir();
    static Owner ServerOwner();
    // Runs one of the server's programs as `owner`, its output appended to
    // `log`; returns its exit status.
    static int Run(const Owner& owner, const std::filesystem::path& program,
                   const std::vector<std::string>& args, const std::filesystem::path& log);
    static std::string Tail(const std::filesystem::path& log);

    std::filesystem::path folder_;
    int port_ = 0;
    bool released_ = false;
};

}  // namespace citydrive::testing
