#include <CLI/CLI.hpp>

#include "BuildSettings.h"
#include "DemoCommand.h"

int main(int argc, char** argv) {
    CLI::App app{"citydrive: a city driving game whose play earns reward points"};
    app.set_version_flag("--version", std::string("citydrive ") + citydrive::build::kVersion);
    app.require_subcommand(1, 1);
    int exitCode = 0;
    citydrive::AddDemoCommand(app, exitCode);
    CLI11_PARSE(app, argc, argv);
    return exitCode;
}
