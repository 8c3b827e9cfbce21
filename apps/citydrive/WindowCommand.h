#pragma once
#include <CLI/CLI.hpp>

namespace citydrive {

// `citydrive window`: the game in a window, played with mouse and keyboard.
void AddWindowCommand(CLI::App& app, int& exitCode);

}  // namespace citydrive
