#include <CLI/CLI.hpp>

#include "BuildSettings.h"
#include "PrefsCommand.h"

int main(int argc, char** argv) {
    CLI::App app{"citydrive: a city driving game whose play earns reward points"};
    app.set_version_flag("--version", std::string("citydrive ") + citydrive::build::kVersion);
    app.require_subcommand(0, 1);
    citydrive::AddPrefsCommand(app);
    CLI11_PARSE(app, argc, argv);
    return 0;
}
