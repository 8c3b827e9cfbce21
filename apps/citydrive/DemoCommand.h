#pragma once
#include <CLI/CLI.hpp>

namespace citydrive {

// `citydrive demo`: the game's main job, played as a person would.
void AddDemoCommand(CLI::App& app, int& exitCode);

}  // namespace citydrive
