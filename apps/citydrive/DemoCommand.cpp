#include "DemoCommand.h"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "BackendSession.h"
#include "DemoContent.h"
#include "GameRunner.h"
#include "LevelRange.h"
#include "PlayerJourney.h"
#include "PushWiring.h"
#include "SignInWiring.h"
#include "Transcript.h"
#include "core/PreferenceKeys.h"
#include "platform/base/Crypto.h"
#include "platform/store/Prefs.h"
#include "service/EmbeddedServer.h"

namespace citydrive {

namespace {
// ---- The wallet's part of the story ------------------------------------
constexpr long kWithdrawalMinimum = 50000;

struct WalletStory {
    bool ok = false;
    bool withdrew = false;
    bool belowMinimum = false;
    long points = 0;  // withdrawn
    long balanceAfter = -1;
    PlayerJourney::HistoryRow row;  // as the last opening of the history showed it
};

// A balance of at least the minimum is cashed out whole to the second
// currency of the backend's list; the history shows it, before and after
// the operator completes it. Below the minimum the progress panel shows why
// nothing is withdrawn.
WalletStory PlayWallet(PlayerJourney& journey, Transcript& transcript, BackendSession& session,
                       const std::string& payoutEmail, long balance) {
    WalletStory story;
    if (balance < kWithdrawalMinimum) {
        transcript.Line(
            fmt::format("wallet: {} points held, below the {}-point minimum: nothing to withdraw",
                        balance, kWithdrawalMinimum));
        story.belowMinimum = true;
        story.ok = journey.ShowBelowMinimum();
        return story;
    }
    std::vector<PlayerJourney::HistoryRow> rows;
    if (!journey.Withdraw(1, payoutEmail)) {
        return story;
    }
    story.balanceAfter = journey.MenuBalance();
    if (!journey.ShowTransactions(rows) || rows.size() != 1) {
        transcript.Line(
            fmt::format("FAILED: the history shows {} rows after one withdrawal", rows.size()));
        return story;
    }
    story.withdrew = true;
    story.points = balance;
    story.row = rows[0];
    if (!session.embedded()) {
        transcript.Line(
            "operator: skipped, the backend at --backend completes withdrawals by its own means");
        story.ok = story.balanceAfter == 0;
        return story;
    }
    for (const auto& withdrawal : session.server()->admin().ListWithdrawals()) {
        if (withdrawal.status == "pending") {
            const std::string hash = "0x" + crypto::RandomAlphanumeric(24);
            session.server()->admin().CompleteWithdrawal(withdrawal.id, hash);
            transcript.Line(
                fmt::format("operator: withdrawal {} of {} points to {} completed, transfer {}",
                            withdrawal.id, withdrawal.amountInOrb, withdrawal.symbol, hash));
        }
    }
    if (!journey.ShowTransactions(rows) || rows.size() != 1 || rows[0].size() != 5) {
        transcript.Line("FAILED: the history did not show the withdrawal again");
        return story;
    }
    story.row = rows[0];
    story.ok = story.balanceAfter == 0 && story.row[4] == "completed";
    return story;
}

struct DemoOptions {
    std::string backend;
    std::string dataDir;
    std::string levels = "0-49";
};

// The menus' content, prepared on the in-process backend as its operator
// would; a backend elsewhere offers no admin operations to this runner.
bool PrepareContent(BackendSession& session, Transcript& transcript) {
    server::EmbeddedServer* backend = session.server();
    if (backend == nullptr) {
        transcript.Line(
            "backend content: not prepared (no admin operations over the network); the leaderboard "
            "and referral screens show what this backend answers");
        return false;
    }
    for (const std::string& line : DemoContent::Prepare(*backend)) {
        transcript.Line("backend content: " + line);
    }
    return true;
}

// The leaderboard, then the referral code copied, a friend registering with
// it on this device and playing a level, and the first player's invites and
// rewards listing the friend. True when every screen did its part; with
// prepared content the lists must show it.
bool RunSocialRoad(PlayerJourney& journey, Transcript& transcript, bool prepared,
                   const std::string& email, const std::string& password) {
    const auto friendAccount = PlayerJourney::FreshCredentials();
    const int checkpointsBefore = journey.checkpointsPassed();
    const bool walked =
        journey.OpenLeaderboard() && journey.ShowPreviousWinners() && journey.CloseLeaderboard() &&
        journey.OpenReferrals() && journey.CloseReferrals() && journey.LogOut() &&
        journey.Register(friendAccount.email, friendAccount.password, journey.copiedText()) &&
        journey.ChooseVehicle(0) && journey.PlayLevels(0, 0) &&
        journey.WaitForMenuCash(100L * (journey.checkpointsPassed() - checkpointsBefore)) &&
        journey.LogOut() && journey.LogIn(email, password) && journey.OpenReferrals() &&
        journey.ShowReferralInvites() && journey.ShowReferralRewards() && journey.CloseReferrals();
    if (!walked) {
        return false;
    }
    const auto has = [](const std::vector<std::string>& rows, const std::string& text) {
        return std::find(rows.begin(), rows.end(), text) != rows.end();
    };
    const std::string code = Prefs::GetString(PreferenceKeys::kReffCode);
    bool ok = !code.empty() && journey.referralCodeShown() == code && journey.copiedText() == code;
    if (!ok) {
        transcript.Line(
            fmt::format("FAILED: the code stored is \"{}\", shown \"{}\", copied \"{}\"", code,
                        journey.referralCodeShown(), journey.copiedText()));
    }
    if (prepared) {
        const std::string reward = fmt::format("{} gave you {} ORB as reward", friendAccount.email,
                                               DemoContent::kReferralReward);
        const bool lists =
            journey.liveEventTimerShown() && !journey.leaderboardRows().empty() &&
            !journey.previousWinnerRows().empty() &&
            has(journey.inviteRows(), friendAccount.email + " has accepted your refferal") &&
            has(journey.rewardRows(), reward);
        if (!lists) {
            transcript.Line(
                "FAILED: the leaderboard or the referral lists do not show the prepared content");
        }
        ok = ok && lists;
    }
    return ok;
}

// What the demo's story reached, for its summary.
struct DemoOutcome {
    bool ok = false;  // registered, through the levels, the menu's cash arrived
    int checkpoints = 0;
    int completed = 0;
    long expected = 0;
    long menuBalance = 0;
    bool panelShown = false;
    long panelBalance = -1;
    bool loggedInAgain = false;
    bool social = false;
    WalletStory wallet;
    bool inboxDone = false;
};

DemoOutcome PlayStory(PlayerJourney& journey, Transcript& transcript, BackendSession& session,
                      const LevelRange& range, bool prepared) {
    DemoOutcome run;
    // A fresh account for this run; the password never reaches the transcript.
    const auto [email, password] = PlayerJourney::FreshCredentials();

    bool ok = journey.OpenMainMenu();
    if (ok && journey.LoggedIn()) {
        // A data folder of an earlier run remembers its account; the demo's
        // story starts with a registration of its own.
        ok = journey.LogOut();
    }
    ok = ok && journey.Register(email, password) && journey.ShowBelowMinimum() &&
         journey.ChooseVehicle(0) && journey.PlayLevels(range.first, range.last);
    // Read before the friend of the social road plays a level of their own.
    run.checkpoints = journey.checkpointsPassed();
    run.completed = journey.levelsCompleted();
    run.expected = 100L * run.checkpoints;
    run.ok = ok && journey.WaitForMenuCash(run.expected);
    run.menuBalance = journey.MenuBalance();
    if (run.ok) {
        run.panelShown = journey.ShowAccountPanel();
        run.panelBalance = journey.PanelBalance();
        run.loggedInAgain = run.panelShown && journey.LogOut() && journey.LogIn(email, password);
        run.social =
            run.loggedInAgain && RunSocialRoad(journey, transcript, prepared, email, password);
    }
    // After the social road the first player is logged in again, holding
    // the points of the levels and the friend's referral reward.
    if (run.social) {
        run.wallet = PlayWallet(journey, transcript, session, email, journey.MenuBalance());
    }
    // Push notifications and the inbox, on the logged-in menu, after the
    // wallet so that the inbox also holds the completed withdrawal.
    run.inboxDone = run.ok && run.loggedInAgain && journey.TurnOnNotifications() &&
                    journey.ReceiveOperatorPush(session, email) && journey.OpenInbox() &&
                    journey.OpenNotification() && journey.ReopenInbox();
    return run;
}

// The summary's lines; true when the whole story succeeded.
bool WriteSummary(Transcript& transcript, PlayerJourney& journey, BackendSession& session,
                  const LevelRange& range, const DemoOutcome& run) {
    transcript.Line("summary:");
    transcript.Line(fmt::format("  levels completed: {} of {} ({}-{})", run.completed,
                                range.count(), range.first, range.last));
    transcript.Line(
        fmt::format("  checkpoints passed: {}, points earned: {}", run.checkpoints, run.expected));
    // A step the run never reached is said so, not shown as a figure.
    transcript.Line(fmt::format("  balance shown in the menu: {}, on the account panel: {}",
                                run.menuBalance,
                                run.panelShown ? std::to_string(run.panelBalance) : "not reached"));
    transcript.Line(fmt::format(
        "  leaderboard rows: {}, previous winners: {}, invites: {}, rewards: {}; code "
        "copied: \"{}\"",
        journey.leaderboardRows().size(), journey.previousWinnerRows().size(),
        journey.inviteRows().size(), journey.rewardRows().size(), journey.copiedText()));
    const WalletStory& wallet = run.wallet;
    if (wallet.withdrew) {
        transcript.Line(fmt::format(
            "  withdrawal: {} points as {} {} to {} on {}, status \"{}\"; balance after it: {}",
            wallet.points, wallet.row[0], wallet.row[1], wallet.row[3], wallet.row[2],
            wallet.row[4], wallet.balanceAfter));
    } else if (wallet.belowMinimum) {
        transcript.Line("  withdrawal: none (below the minimum)");
    } else if (!run.social) {
        transcript.Line("  withdrawal: not reached (the run stopped before the wallet)");
    } else {
        transcript.Line("  withdrawal: failed (said above)");
    }
    transcript.Line("  " + journey.InboxSummary());
    transcript.Line(fmt::format("  backend calls: {}, failures: {}", journey.backendCalls(),
                                journey.backendFailures()));
    const bool balanced = run.menuBalance == run.expected && run.panelBalance == run.expected;
    const auto saveProblem = session.SaveProblem();
    if (saveProblem) {
        transcript.Line("FAILED: the device state was not saved: " + *saveProblem);
    }
    if (run.ok && !balanced) {
        transcript.Line(
            fmt::format("FAILED: the menu shows {} points and the panel {}, the levels earned {}",
                        run.menuBalance, run.panelBalance, run.expected));
    }
    return run.ok && run.panelShown && run.loggedInAgain && run.social &&
           run.completed == range.count() && balanced && wallet.ok && !saveProblem && run.inboxDone;
}

int RunDemo(const DemoOptions& options) {
    const auto range = LevelRange::Parse(options.levels);
    if (!range) {
        std::cerr << "citydrive demo: --levels takes A-B with 0 <= A <= B <= 49\n";
        return 2;
    }
    const auto started =
        BackendSession::StartFor("demo", {options.backend, options.dataDir}, std::cerr);
    if (!started) {
        return 2;
    }
    BackendSession& session = *started;
    Transcript transcript(std::cout);
    ConnectSignIn(session);
    ConnectPush(session);
    transcript.Line(session.Description());
    transcript.Line("device data folder: " + session.dataDir().string());

    const bool prepared = PrepareContent(session, transcript);
    GameRunner runner;
    transcript.FollowScenes(runner.engine());
    PlayerJourney journey(runner, transcript);
    journey.TapDeviceLog();

    const DemoOutcome run = PlayStory(journey, transcript, session, *range, prepared);
    const bool success = WriteSummary(transcript, journey, session, *range, run);
    transcript.Line(success ? "demo complete" : "demo FAILED");
    return success ? 0 : 1;
}
}  // namespace

void AddDemoCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<DemoOptions>();
    CLI::App* demo = app.add_subcommand("demo", "Play the game's main job on the embedded backend");
    demo->add_option("--backend", options->backend,
                     "Address of a running backend (default: start one here)");
    demo->add_option("--levels", options->levels,
                     "Levels to play, A-B or one level N (default 0-49)");
    demo->add_option("--data-dir", options->dataDir,
                     "Device data folder (default: a fresh temporary one)");
    demo->callback([&exitCode, options] { exitCode = RunDemo(*options); });
}

}  // namespace citydrive
