#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace citydrive {

namespace server {
class EmbeddedServer;
}

// Where a run of the game finds its backend and keeps its device state: the
// reference backend started in this process (the default), or a backend at
// a given address. The game's settings are pointed at it for the run.
class BackendSession {
  public:
    struct Options {
        std::string backendUrl;         // empty: start the reference backend here
        std::filesystem::path dataDir;  // empty: a fresh temporary folder
        // Where the reference backend started here keeps its database and
        // keys, so that the next run finds its accounts; empty: a throwaway
        // backend in memory.
        std::filesystem::path backendDir{};
        // Starts over: the device's preferences and the kept backend are
        // wiped before the run.
        bool fresh = false;
    };

    // Why a session cannot start: a --backend address that is not a valid
    // http(s) one, no signing key for a given backend, a data folder that
    // cannot be used. Found before anything starts.
    class StartError : public std::runtime_error {
      public:
        using std::runtime_error::runtime_error;
    };

    // Throws StartError.
    explicit BackendSession(const Options& options);
    // The session, or nullptr after one line on `err`, "citydrive COMMAND:
    // why", for a command to exit with status 2.
    static std::unique_ptr<BackendSession> StartFor(std::string_view command,
                                                    const Options& options, std::ostream& err);
    BackendSession(const BackendSession&) = delete;
    BackendSession& operator=(const BackendSession&) = delete;
    ~BackendSession();

    const std::string& baseUrl() const { return baseUrl_; }
    // One line for a transcript: which backend this run talks to.
    std::string Description() const;
    const std::filesystem::path& dataDir() const { return dataDir_; }
    bool embedded() const { return server_ != nullptr; }
    // The in-process backend, for its admin operations; nullptr for a remote one.
    server::EmbeddedServer* server() { return server_.get(); }
    // Saves the device state now; why it cannot be saved, if it cannot.
    std::optional<std::string> SaveProblem();

  private:
    std::unique_ptr<server::EmbeddedServer> server_;
    std::string baseUrl_;
    std::filesystem::path dataDir_;
    bool ownsDataDir_ = false;
    std::filesystem::path keptDir_;  // the kept backend's folder; empty for a throwaway one
    // The environment as it was, put back when the session ends.
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
    void SetSetting(const char* name, const std::string& value);
};

}  // namespace citydrive
