#include "DemoCommand.h"

#include <fmt/format.h>

#include <iostream>
#include <memory>

#include "BackendSession.h"
#include "GameRunner.h"
#include "LevelRange.h"
#include "PlayerJourney.h"
#include "PushWiring.h"
#include "SignInWiring.h"
#include "Transcript.h"

namespace citydrive {

namespace {
struct DemoOptions {
    std::string backend;
    std::string dataDir;
    std::string levels = "0-49";
};

int RunDemo(const DemoOptions& options) {
    const auto range = LevelRange::Parse(options.levels);
    if (!range) {
        std::cerr << "citydrive demo: --levels takes A-B with 0 <= A <= B <= 49\n";
        return 2;
    }
    Transcript transcript(std::cout);
    BackendSession session({options.backend, options.dataDir});
    ConnectSignIn(session);
    ConnectPush(session);
    transcript.Line(session.Description());
    transcript.Line("device data folder: " + session.dataDir().string());

    GameRunner runner;
    transcript.FollowScenes(runner.engine());
    PlayerJourney journey(runner, transcript);
    journey.TapDeviceLog();

    // A fresh account for this run; the password never reaches the transcript.
    const auto [email, password] = PlayerJourney::FreshCredentials();

    // The menu reads the balance when it opens, and the last level's points
    // arrive while it opens: the second visit shows them.
    bool ok = journey.OpenMainMenu();
    if (ok && journey.LoggedIn()) {
        // A data folder of an earlier run remembers its account; the demo's
        // story starts with a registration of its own.
        ok = journey.LogOut();
    }
    ok = ok && journey.Register(email, password) && journey.ChooseVehicle(0) &&
                    journey.PlayLevels(range->first, range->last) && journey.ReopenMainMenu() &&
                    journey.ReopenMainMenu();
    long menuBalance = journey.MenuBalance();
    bool panelShown = false;
    bool loggedInAgain = false;
    long panelBalance = -1;
    if (ok) {
        panelShown = journey.ShowAccountPanel();
        panelBalance = journey.PanelBalance();
        loggedInAgain = panelShown && journey.LogOut() && journey.LogIn(email, password);
    }
    // Push notifications and the inbox, on the logged-in menu.
    const bool inboxDone = ok && loggedInAgain && journey.TurnOnNotifications() &&
                           journey.ReceiveOperatorPush(session, email) && journey.OpenInbox() &&
                           journey.OpenNotification() && journey.ReopenInbox();

    const int checkpoints = journey.checkpointsPassed();
    const int completed = journey.levelsCompleted();
    const long expected = 100L * checkpoints;
    transcript.Line("summary:");
    transcript.Line(fmt::format("  levels completed: {} of {} ({}-{})", completed, range->count(), range->first,
                                range->last));
    transcript.Line(fmt::format("  checkpoints passed: {}, points earned: {}", checkpoints, expected));
    transcript.Line(fmt::format("  balance shown in the menu: {}, on the account panel: {}", menuBalance,
                                panelBalance));
    transcript.Line("  " + journey.InboxSummary());
    transcript.Line(fmt::format("  backend calls: {}, failures: {}", journey.backendCalls(),
                                journey.backendFailures()));
    const bool balanced = menuBalance == expected && panelBalance == expected;
    const bool success =
        ok && panelShown && loggedInAgain && completed == range->count() && balanced && inboxDone;
    if (ok && !balanced) {
        transcript.Line(fmt::format("FAILED: the menu shows {} points and the panel {}, the levels earned {}",
                                    menuBalance, panelBalance, expected));
    }
    transcript.Line(success ? "demo complete" : "demo FAILED");
    return success ? 0 : 1;
}
}  // namespace

void AddDemoCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<DemoOptions>();
    CLI::App* demo = app.add_subcommand("demo", "Play the game's main job on the embedded backend");
    demo->add_option("--backend", options->backend, "Address of a running backend (default: start one here)");
    demo->add_option("--levels", options->levels, "Levels to play, A-B (default 0-49)");
    demo->add_option("--data-dir", options->dataDir, "Device data folder (default: a fresh temporary one)");
    demo->callback([&exitCode, options] { exitCode = RunDemo(*options); });
}

}  // namespace citydrive
