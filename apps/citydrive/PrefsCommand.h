#pragma once
#include <iostream>

namespace CLI {
class App;
}

namespace citydrive {

// Adds `prefs` to the command line: list, get, set and delete values of the
// preference store in `--data-dir` (default: the user's data folder).
// Protected values are listed as "(protected)" and printed by `get` only with
// `--reveal`. Bad input prints one line to `err` and exits with status 2.
void AddPrefsCommand(CLI::App& app, std::ostream& out = std::cout, std::ostream& err = std::cerr);

}  // namespace citydrive
