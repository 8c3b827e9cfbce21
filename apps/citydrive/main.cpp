/*
 * Builds the command line, runs the chosen command and turns every outcome into an exit status.
 * Run registers the commands first, then checks the first word against their names, then parses.
 * Bad input gives 2, an exception that escapes Run gives 1, and otherwise the status is what a
 * command left in exitCode or threw.
 */
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "DemoCommand.h"
#include "PlayCommand.h"
#include "PrefsCommand.h"
#include "ScreenshotCommand.h"
#include "SignCommand.h"
#include "WindowCommand.h"
#include "platform/base/CommandWords.h"
#include "platform/base/ScratchFolders.h"

namespace {

int Run(int argc, char** argv) {
    CLI::App app{"citydrive: a city driving game whose play earns reward points"};
    app.set_version_flag("--version", std::string("citydrive ") + citydrive::build::kVersion);
    app.require_subcommand(1, 1);
    // Commands registered without this reference cannot change it, so it stays 0 for them.
    int exitCode = 0;
    citydrive::AddDemoCommand(app, exitCode);
    citydrive::AddPlayCommand(app, exitCode);
    citydrive::AddPrefsCommand(app);
    citydrive::AddSignCommand(app);
    citydrive::AddWindowCommand(app, exitCode);
    citydrive::AddScreenshotCommand(app, exitCode);
    // A first word that names no command is a slip to name, not "a
    // subcommand is required".
    if (argc > 1 && argv[1][0] != '-') {
        std::vector<std::string> commands;
        // With a filter, get_subcommands lists the registered commands; without one it would list
        // only those already parsed, and nothing has been parsed yet.
        for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
            commands.push_back(command->get_name());
        }
        if (std::find(commands.begin(), commands.end(), argv[1]) == commands.end()) {
            std::cerr << citydrive::UnknownCommandLine("citydrive", argv[1], commands) << '\n';
            return 2;
        }
    }
    try {
        // RuntimeError derives from ParseError, so its handler must come first; otherwise a
        // command's own status would be replaced by 2 and a second message printed.
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError& e) {
        return e.get_exit_code();  // the command has said what went wrong
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return app.exit(e);  // --help, --version
        }
        // Bad input: one line, the same status as every other input error.
        std::cerr << "citydrive: " << e.what() << " (see --help)\n";
        return 2;
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    citydrive::scratch::RemoveOnStopSignals();
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "citydrive: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "citydrive: stopped by an unknown error\n";
    }
    return 1;
}
