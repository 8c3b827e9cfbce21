#pragma once
#include <CLI/CLI.hpp>

namespace citydrive {

// `citydrive play`: plays a range of levels with the autopilot, from the
// start scene through the menu and the level list.
void AddPlayCommand(CLI::App& app, int& exitCode);

}  // namespace citydrive
