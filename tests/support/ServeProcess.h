#pragma once
#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace citydrive::testing {

// `citydrive-server serve` in a process of its own on a free loopback port,
// its database and a fresh signing key in `folder`, with `extra` options;
// stopped with SIGTERM when the object goes. `descriptors`, when not 0, is
// the process's descriptor limit.
class ServeProcess {
  public:
    ServeProcess(const std::string& binary, const std::filesystem::path& folder,
                 const std::vector<std::string>& extra, rlim_t descriptors = 0);
    ~ServeProcess();
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    int port() const { return port_; }  // 0 when it did not start
    pid_t pid() const { return pid_; }
    const std::string& startLine() const { return startLine_; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string startLine_;
};

// Raises this process's descriptor limit to its maximum, for crowds of clients.
void RaiseDescriptorLimit();

}  // namespace citydrive::testing
