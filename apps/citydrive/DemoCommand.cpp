#include "DemoCommand.h"

#include <fmt/format.h>

#include <iostream>

#include "BackendSession.h"
#include "GameRunner.h"
#include "Transcript.h"
#include "core/HomeScene.h"
#include "platform/engine/SceneManager.h"
#include "scenes/BuildScenes.h"

namespace citydrive {

namespace {
struct DemoOptions {
    std::string backend;
    std::string dataDir;
};

int RunDemo(const DemoOptions& options) {
    Transcript transcript(std::cout);
    BackendSession session({options.backend, options.dataDir});
    transcript.Line(session.embedded() ? "backend: the reference backend, started in this process at " + session.baseUrl()
                                       : "backend: " + session.baseUrl());
    GameRunner runner;
    transcript.FollowScenes(runner.engine());
    transcript.Line("launch: opening the start scene");
    runner.Launch();

    double askedAt = -1;
    const bool asked = runner.RunUntil(
        [&] {
            auto* home = FindObjectOfType<HomeScene>();
            return home != nullptr && home->IsInvoking("OpenGame");
        },
        5);
    if (!asked) {
        transcript.Line("FAILED: the start scene never asked for the main menu");
        return 1;
    }
    askedAt = runner.engine().time();
    transcript.Line("start scene asked for the main menu (LoadMenu)");

    const bool menu = runner.RunUntil(
        [] { return SceneManager::GetActiveScene().buildIndex() == scenes::kMainMenuScene; }, 30);
    if (!menu) {
        transcript.Line("FAILED: the main menu did not open");
        return 1;
    }
    transcript.Line(fmt::format("main menu open, {:.2f} game seconds after LoadMenu",
                                runner.engine().time() - askedAt));
    return 0;
}
}  // namespace

void AddDemoCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<DemoOptions>();
    CLI::App* demo = app.add_subcommand("demo", "Play the game's main job on the embedded backend");
    demo->add_option("--backend", options->backend, "Address of a running backend (default: start one here)");
    demo->add_option("--data-dir", options->dataDir, "Device data folder (default: a fresh temporary one)");
    demo->callback([&exitCode, options] { exitCode = RunDemo(*options); });
}

}  // namespace citydrive
