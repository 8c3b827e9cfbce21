#include "PlayCommand.h"

#include <fmt/format.h>

#include <iostream>
#include <memory>

#include "Autopilot.h"
#include "BackendSession.h"
#include "GameRunner.h"
#include "LevelRange.h"
#include "PlayerJourney.h"
#include "PushWiring.h"
#include "SignInWiring.h"
#include "Transcript.h"
#include "backend/ScoreOutbox.h"
#include "content/VehiclePrices.h"
#include "core/PreferenceKeys.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/Prefs.h"
#include "platform/store/StoreError.h"
#include "service/EmbeddedServer.h"

namespace citydrive {

namespace {
struct PlayOptions {
    std::string levels = "0-0";
    int vehicle = 0;
    std::string backend;
    std::string dataDir;
    int panelMillis = 0;
};

// Game time: long enough for several of the game's automatic logins.
constexpr double kRememberedLoginSeconds = 180;

bool KeepCredentials(const PlayerJourney::Credentials& credentials, Transcript& transcript) {
    Prefs::SetString(PreferenceKeys::kPlayerEmail, credentials.email);
    Prefs::SetString(PreferenceKeys::kPlayerPwd, credentials.password);
    Prefs::SetInt(PreferenceKeys::kRegisterWithUs, 1);
    Prefs::SetInt(PreferenceKeys::kLoggedIn, 1);
    try {
        PreferenceStore::Current().Flush();
        return true;
    } catch (const StoreError& error) {
        transcript.Line(std::string("FAILED: the account's credentials cannot be saved: ") +
                        error.what());
        return false;
    }
}

bool RememberedAccount() {
    using Keys = PreferenceKeys;
    return Prefs::GetInt(Keys::kLoggedIn) == 1 && Prefs::GetInt(Keys::kRegisterWithUs) == 1 &&
           !Prefs::GetString(Keys::kPlayerEmail).empty();
}

// What a vehicle that is not owned yet costs; 0 when it can be driven now.
int PriceToPay(int vehicle) {
    if (Prefs::GetInt(PreferenceKeys::Vehicle(vehicle)) == 1) {
        return 0;
    }
    return content::VehiclePrices::kPrices[static_cast<std::size_t>(vehicle)];
}

int RunPlay(const PlayOptions& options) {
    const auto range = LevelRange::Parse(options.levels);
    if (!range) {
        std::cerr << "citydrive play: --levels takes A-B with 0 <= A <= B <= 49\n";
        return 2;
    }
    if (options.vehicle < 0 || options.vehicle > 4) {
        std::cerr << "citydrive play: --vehicle takes 0 to 4\n";
        return 2;
    }
    const auto started =
        BackendSession::StartFor("play", {options.backend, options.dataDir}, std::cerr);
    if (!started) {
        return 2;
    }
    BackendSession& session = *started;
    // A device without an account gets a new one with no points: a vehicle
    // it would have to buy is refused now, not after the registration.
    if (const int price = PriceToPay(options.vehicle); price > 0 && !RememberedAccount()) {
        std::cerr << fmt::format(
            "citydrive play: vehicle {} costs {} points and this device's new account will have "
            "none; play with vehicle 0 first and keep the device with --data-dir DIR\n",
            options.vehicle, price);
        return 2;
    }
    Transcript transcript(std::cout);
    ConnectSignIn(session);
    ConnectPush(session);
    transcript.Line(session.Description());
    // The level list opens a level once the one before it is complete; a
    // range that starts later plays on a device that has done the earlier ones.
    for (int level = 0; level < range->first; ++level) {
        Prefs::SetInt(PreferenceKeys::Level(level), 1);
    }
    if (range->first > 0) {
        transcript.Line(fmt::format("device: levels 0 to {} already completed", range->first - 1));
    }

    Autopilot::panelWallMillis = options.panelMillis;
    GameRunner runner;
    transcript.FollowScenes(runner.engine());
    PlayerJourney journey(runner, transcript);
    if (!journey.OpenMainMenu()) {
        return 1;
    }
    std::string email;
    if (!journey.LoggedIn()) {
        // The remembered account is the player's: a busy backend is waited
        // for, and only an account that was never made is registered, with
        // its own credentials.
        using Keys = PreferenceKeys;
        const bool remembered = RememberedAccount();
        if (remembered && journey.WaitForRememberedLogin(kRememberedLoginSeconds) ==
                              PlayerJourney::RememberedLogin::Failed) {
            return 1;
        }
        if (!journey.LoggedIn()) {
            auto credentials = PlayerJourney::FreshCredentials();
            if (remembered) {
                credentials = {Prefs::GetString(Keys::kPlayerEmail),
                               Prefs::GetString(Keys::kPlayerPwd)};
            }
            email = credentials.email;
            // On disk before the registration is sent: after a kill the
            // next run logs in to the account, or finds it was never made.
            if (!KeepCredentials(credentials, transcript) ||
                !journey.Register(email, credentials.password)) {
                return 1;
            }
        }
    }
    const long before = Prefs::GetInt(PreferenceKeys::kNumCoins);
    // A vehicle bought on the way is paid out of the total the levels add to.
    const int price = PriceToPay(options.vehicle);
    if (price > before) {
        transcript.Line(fmt::format(
            "FAILED: vehicle {} costs {} points and the account has {}; nothing was played",
            options.vehicle, price, before));
        transcript.Line("play FAILED");
        return 1;
    }
    // Bodies that earlier runs left kept may arrive at any time of this one:
    // they move the total, but this run is judged by its own bodies.
    const long earlierBefore = ScoreOutbox::ThisRun().earlierPointsDelivered;
    const bool played = journey.ChooseVehicle(options.vehicle) &&
                        journey.PlayLevels(range->first, range->last) &&
                        journey.WaitForMenuCash([&] {
                            return before - price + 100L * journey.checkpointsPassed() +
                                   (ScoreOutbox::ThisRun().earlierPointsDelivered - earlierBefore);
                        });
    const int checkpoints = journey.checkpointsPassed();
    const int completed = journey.levelsCompleted();
    const long after = Prefs::GetInt(PreferenceKeys::kNumCoins);
    const long earned = 100L * checkpoints;
    const ScoreOutbox::RunTally tally = ScoreOutbox::ThisRun();
    const bool acknowledged = tally.signedLevelPoints == earned &&
                              tally.acknowledgedLevelPoints == earned &&
                              Prefs::GetInt(PreferenceKeys::kServer) == 0;
    transcript.Line(fmt::format("levels completed: {} of {}; checkpoints: {}; points earned: {}",
                                completed, range->count(), checkpoints, earned));
    transcript.Line(
        fmt::format("backend total: {} before, {} after; backend calls: {}, failures: {}", before,
                    after, journey.backendCalls(), journey.backendFailures()));
    bool ledgerAgrees = true;
    if (server::EmbeddedServer* backend = session.server(); backend != nullptr && !email.empty()) {
        const auto ledger = backend->admin().Balance(email);
        ledgerAgrees = ledger == after;
        transcript.Line(fmt::format("backend ledger of {}: {}", email, ledger));
    }
    const auto saveProblem = session.SaveProblem();
    if (saveProblem) {
        transcript.Line("FAILED: the device state was not saved: " + *saveProblem);
    }
    const bool success =
        played && completed == range->count() && acknowledged && ledgerAgrees && !saveProblem;
    if (played && !acknowledged) {
        transcript.Line(fmt::format(
            "FAILED: the backend acknowledged {} of the {} points this run's levels earned",
            tally.acknowledgedLevelPoints, earned));
    }
    transcript.Line(success ? "play complete" : "play FAILED");
    return success ? 0 : 1;
}
}  // namespace

void AddPlayCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<PlayOptions>();
    CLI::App* play =
        app.add_subcommand("play", "Play levels with the autopilot and report their points");
    play->add_option("--levels", options->levels, "Levels to play, A-B or one level N")->required();
    play->add_option("--vehicle", options->vehicle, "Vehicle to drive, 0 to 4 (default 0)");
    play->add_option("--backend", options->backend,
                     "Address of a running backend (default: start one here)");
    play->add_option("--data-dir", options->dataDir,
                     "Device data folder (default: a fresh temporary one)");
    play->add_option("--panel-ms", options->panelMillis,
                     "Wall milliseconds spent looking at each level-complete panel (default 0)")
        ->check(CLI::Range(0, 60'000));
    play->callback([&exitCode, options] { exitCode = RunPlay(*options); });
}

}  // namespace citydrive
