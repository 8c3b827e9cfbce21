#pragma once
#include <CLI/CLI.hpp>

namespace citydrive {

// `citydrive sign TEXT`: prints the signature of TEXT under the configured
// key, for checking a backend's signatures by hand. Exit status 2 when no key
// is set.
void AddSignCommand(CLI::App& app);

}  // namespace citydrive
