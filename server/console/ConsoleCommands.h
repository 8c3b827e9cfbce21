#pragma once
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <thread>

#include "ConsoleServer.h"

namespace CLI {
class App;
}

namespace citydrive::server {

class Admin;

// The console's part of the command line: the operator subcommands of
// `admin` and the console's options of `serve`.
struct ConsoleCommands {
    // create-operator EMAIL (password from standard input), revoke-operator
    // EMAIL, list-audit; `run` opens the store as for every admin command.
    static void AddOperatorCommands(CLI::App& admin,
                                    const std::function<void(std::function<void(Admin&)>)>& run,
                                    std::istream& in, std::ostream& out);

    struct Options {
        std::string listen;  // empty: no console
        ConsoleSessionLimits sessions;
    };
    static void AddServeOptions(CLI::App& serve, Options& options);

    // The console of a running `serve`, serving on a thread of its own.
    class Running {
      public:
        Running(std::unique_ptr<ConsoleServer> server, std::string address);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
        const std::string& address() const { return address_; }

      private:
        std::unique_ptr<ConsoleServer> server_;
        std::string address_;
        std::thread thread_;
    };
    // Checks the address as `serve` checks --listen (beyond loopback only
    // with TLS or a TLS proxy in front), binds and starts serving; throws
    // std::invalid_argument for an address it refuses.
    static std::unique_ptr<Running> Start(const Options& options,
                                          std::shared_ptr<const ServerContext> context,
                                          const TlsFiles& tls, bool behindTlsProxy);
};

}  // namespace citydrive::server
