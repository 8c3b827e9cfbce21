#pragma once
#include <iosfwd>

namespace citydrive::server {

// The citydrive-server command line: serve, init, admin and --version.
// Output goes to `out`; an error is one line on `err` with exit status 2.
// Admin commands read secrets (set-password) from `in`, never from the line.
int RunServerCommand(int argc, const char* const* argv, std::istream& in, std::ostream& out,
                     std::ostream& err);

}  // namespace citydrive::server
