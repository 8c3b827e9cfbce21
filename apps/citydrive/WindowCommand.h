#pragma once
#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>

namespace citydrive {

struct WindowOptions {
    std::string backend;
    std::string dataDir;
    std::string size = "1280x720";
    // Starts over: a new account on a new local backend.
    bool fresh = false;
    // Writes the drawn controls and the vehicle's place to the transcript.
    bool trace = false;
};

// Runs the game in a window until it closes; returns the exit status: 2 for
// bad input or no display to open the window on, said in one line on `err`.
int RunWindow(const WindowOptions& options, std::ostream& err);

// `citydrive window`: the game in a window, played with mouse and keyboard.
void AddWindowCommand(CLI::App& app, int& exitCode);

}  // namespace citydrive
