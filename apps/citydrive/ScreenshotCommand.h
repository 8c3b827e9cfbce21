#pragma once
#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>
#include <vector>

namespace citydrive {

struct ScreenshotOptions {
    std::string out;
    std::string scene = "menu";  // start, menu or level
    int level = 0;
    int vehicle = 0;
    double at = 2;
    // Level scene only: the autopilot drives the level to its end first, so
    // that the picture shows its level-complete panel.
    bool complete = false;
    std::string size = "1280x720";
    // Buttons pressed, in order, before the picture is taken.
    std::vector<std::string> clicks;
    // Register a fresh account through the screens first; with an e-mail,
    // log in to that account (made at the backend beforehand) instead.
    bool loggedIn = false;
    std::string email;
    std::string password;
    std::string backend;
    std::string dataDir;
};

// Renders the view off-screen after running the scene on the simulated
// clock and writes a PNG. Returns the exit status; says what failed on `err`.
int RunScreenshot(const ScreenshotOptions& options, std::ostream& err);

// `citydrive screenshot`: a picture of the game without a display.
void AddScreenshotCommand(CLI::App& app, int& exitCode);

}  // namespace citydrive
