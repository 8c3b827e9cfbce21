/*
 * Plays the game as a person would, by clicking, typing and reading controls found by name, and
 * writes each step to the transcript. OpenMainMenu comes first; the account steps, ChooseVehicle
 * and PlayLevels then build on the screen the step before left open. Most steps act, run frames
 * until the expected screen shows, and let backend calls settle before they return. Failures pass
 * through Fail, which logs the reason and gives false, so callers can chain steps with && and stop
 * at the first that fails. An observer on the shared HTTP client counts backend calls meanwhile,
 * and level results gather in runs_ for the totals.
 */
#include "PlayerJourney.h"

#include <fmt/format.h>

#include <cctype>

#include "GameRunner.h"
#include "Transcript.h"
#include "platform/base/Crypto.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SceneManager.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/Text.h"
#include "scenes/BuildScenes.h"

namespace citydrive {

namespace {
bool IsShown(std::string_view name) { return ScreenDriver::IsShown(name); }

// Reads an amount by dropping everything but digits and a minus sign that comes before them, so
// "1,250 points" gives 1250. A decimal point is dropped too: "12.50" reads as 1250. Text without
// digits gives -1, which a real balance of -1 cannot be told from.
long DigitsOf(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) != 0 || (c == '-' && digits.empty())) {
            digits += c;
        }
    }
    if (digits.empty() || digits == "-") {
        return -1;
    }
    return std::stol(digits);
}
}  // namespace

PlayerJourney::PlayerJourney(GameRunner& runner, Transcript& transcript)
    : runner_(runner), transcript_(transcript) {
    // The client is shared, so the counts cover the calls the game itself makes, not just those a
    // journey step waits for. Status 0 means that no answer came; whether a call counts as failed
    // is taken from the exchange's own flag, not from the status.
    HttpClient::Shared().SetObserver([this](const HttpExchange& exchange) {
        ++calls_;
        failures_ += exchange.failed ? 1 : 0;
        const std::string status = exchange.statusCode == 0 ? std::string("no answer")
                                                            : std::to_string(exchange.statusCode);
        transcript_.Line(fmt::format("backend: {} {} -> {} ({} ms){}{}", exchange.method,
                                     exchange.path, status, exchange.latencyMs,
                                     exchange.failed ? ", failed: " : "", exchange.reason));
        // Kept for Register, which reports it when the game shows no toast to explain a failed
        // registration.
        if (exchange.failed) {
            lastFailure_ = fmt::format("{} {} -> {}: {}", exchange.method, exchange.path, status,
                                       exchange.reason);
        }
        if (exchange.method == "POST" && exchange.path.ends_with("/user/scores") &&
            exchange.statusCode == 401 && exchange.reason.find("signature") != std::string::npos) {
            transcript_.Line(
                "backend: the score's signature was refused; the signing key "
                "(CITYDRIVE_PRIVATE_KEY) "
                "may not match the backend's");
        }
    });
    FollowToastsAndCash();
}

PlayerJourney::Credentials PlayerJourney::FreshCredentials() {
    // Random letters and digits alone can miss a class; the fixed parts
    // carry one of each.
    return {"driver-" + crypto::RandomAlphanumeric(8) + "@citydrive.test",
            "Pw-" + crypto::RandomAlphanumeric(16) + "-9"};
}

// The constant false lets a caller log and leave in one return statement.
bool PlayerJourney::Fail(const std::string& why) {
    transcript_.Line("FAILED: " + why);
    return false;
}

bool PlayerJourney::WaitShown(std::string_view name, double seconds) {
    return runner_.screens().WaitShown(name, seconds);
}

// The right side of || runs just when the click fails, so the driver's reason is already in the
// transcript and callers return false without another line.
bool PlayerJourney::Click(std::string_view name, double seconds) {
    return runner_.screens().Click(name, seconds) || Fail(runner_.screens().failure());
}

bool PlayerJourney::Type(std::string_view field, const std::string& text) {
    return runner_.screens().Type(field, text) || Fail(runner_.screens().failure());
}

std::string PlayerJourney::TextOf(std::string_view name) const {
    return ScreenDriver::TextOf(name);
}

bool PlayerJourney::WaitForBackend(double seconds) {
    return runner_.screens().WaitForBackend(seconds);
}

bool PlayerJourney::OpenMainMenu() {
    transcript_.Line("launch: the start scene");
    runner_.Launch();
    // The scene becoming active is not enough: its account screens may open some frames later, so
    // a second wait of up to 30 seconds follows for one of them.
    const bool menu = runner_.RunUntil(
        [] { return SceneManager::GetActiveScene().buildIndex() == scenes::kMainMenuScene; }, 30);
    if (!menu) {
        return Fail("the main menu did not open");
    }
    const bool screen = runner_.RunUntil(
        [] {
            return IsShown("FirstRunScreen") || IsShown("EmailLoginScreen") ||
                   IsShown("LoggedInView");
        },
        30);
    if (!screen) {
        // The automatic login of a remembered account that the backend does
        // not know leaves every account screen closed.
        return Fail("the main menu shows no account screen; the toast said \"" +
                    TextOf("ToastText") + "\"");
    }
    // Calls under way may still change the screen, so the state is read and reported after they
    // settle.
    WaitForBackend();
    transcript_.Line(IsShown("LoggedInView") ? "main menu: already logged in"
                                             : "main menu: the first-run screen");
    return true;
}

bool PlayerJourney::Register(const std::string& email, const std::string& password,
                             const std::string& referralCode) {
    transcript_.Line("registration as " + email +
                     (referralCode.empty() ? std::string()
                                           : " with the referral code \"" + referralCode + "\""));
    // Works from the first-run screen, from the login screen, or with the registration screen
    // already open, where no click is needed.
    if (!IsShown("RegisterScreen")) {
        if (!Click(IsShown("FirstRunScreen") ? "FirstRunSignUpButton" : "LoginSignUpButton")) {
            return false;
        }
    }
    if (!WaitShown("RegisterScreen")) {
        return Fail("the registration screen did not open");
    }
    // The terms run left to right and stop at the first failure, so the button is pressed only
    // after every field was filled. Without a referral code that field is left untouched.
    if (!Type("RegisterEmailField", email) || !Type("RegisterPasswordField", password) ||
        !Type("RegisterRetryPasswordField", password) ||
        (!referralCode.empty() && !Type("RegisterReferralField", referralCode)) ||
        !Click("RegisterButton")) {
        return false;
    }
    if (!WaitShown("LoggedInView", 60)) {
        const std::string toast = TextOf("ToastText");
        return Fail(toast.empty()
                        ? "registration did not log in; the backend call that failed: " +
                              (lastFailure_.empty() ? "none" : lastFailure_)
                        : "registration did not log in; the toast said \"" + toast + "\"");
    }
    // The toast is in the transcript already, from the toast's own line.
    transcript_.Line("registered and logged in");
    WaitForBackend();
    return true;
}

// Starts from the login screen if it is open, otherwise from the first-run screen's e-mail button.
bool PlayerJourney::LogIn(const std::string& email, const std::string& password) {
    transcript_.Line("e-mail login as " + email);
    if (!IsShown("EmailLoginScreen")) {
        if (!Click("FirstRunEmailButton")) {
            return false;
        }
    }
    if (!WaitShown("EmailLoginScreen")) {
        return Fail("the e-mail login screen did not open");
    }
    if (!Type("LoginEmailField", email) || !Type("LoginPasswordField", password) ||
        !Click("LoginButton")) {
        return false;
    }
    if (!WaitShown("LoggedInView", 60)) {
        return Fail("login failed; the toast said \"" + TextOf("ToastText") + "\"");
    }
    transcript_.Line("logged in");
    WaitForBackend();
    return true;
}

bool PlayerJourney::LogOut() {
    transcript_.Line("logout");
    if (!Click(IsShown("AccountPanelLogoutButton") ? "AccountPanelLogoutButton"
                                                   : "LoggedInLogoutButton")) {
        return false;
    }
    runner_.RunUntil([] { return !IsShown("LoggedInView"); }, 10);
    transcript_.Line("logged out");
    // An alert is closed before the wait for a login screen, so that the next step, such as LogIn,
    // finds the screen free of it.
    if (IsShown("AlertPanel")) {
        transcript_.Line("alert: \"" + TextOf("AlertText") + "\"; closing it");
        Click("AlertCloseButton");
    }
    if (!runner_.RunUntil([] { return IsShown("EmailLoginScreen") || IsShown("FirstRunScreen"); },
                          30)) {
        return Fail("no login screen after logout");
    }
    return true;
}

bool PlayerJourney::ChooseVehicle(int vehicle) {
    transcript_.Line(fmt::format("play: choosing vehicle {}", vehicle));
    if (!Click("PlayButton")) {
        return false;
    }
    if (!WaitShown("VehicleSelectionPanel")) {
        return Fail("the vehicle selection did not open");
    }
    // Reaches the vehicle by counting clicks to the right, so it relies on the selection opening
    // at vehicle 0: vehicle 2 takes two clicks. The frame after each click lets the game handle it
    // before the next.
    for (int i = 0; i < vehicle; ++i) {
        if (!Click("VehicleRightButton")) {
            return false;
        }
        runner_.engine().RunFrame();
    }
    // A hidden select button is taken to mean that the vehicle must be bought first. After the
    // purchase the flow falls through to the same select click an owned vehicle gets.
    if (!IsShown("VehicleSelectButton")) {
        transcript_.Line(fmt::format("vehicle {} is not owned yet: buying it for {}", vehicle,
                                     TextOf("VehiclePriceText")));
        if (!Click("VehicleBuyButton")) {
            return false;
        }
        // The refusal panel is looked for after one frame, before waiting on the backend, so a
        // purchase the game turns down ends here.
        runner_.engine().RunFrame();
        if (IsShown("NotEnoughCoinsPanel")) {
            return Fail(fmt::format("not enough points to buy vehicle {}", vehicle));
        }
        WaitForBackend();
        if (IsShown("VehicleBoughtPanelOkButton")) {
            Click("VehicleBoughtPanelOkButton");
        }
    }
    if (!Click("VehicleSelectButton")) {
        return false;
    }
    if (!WaitShown("LevelSelectionPanel")) {
        return Fail("the level list did not open");
    }
    transcript_.Line("level list open");
    return true;
}

// Only the first level is picked from the list; the autopilot plays on from there, last - first +
// 1 levels in all, so 3 to 5 makes three. Expects last to be at least first.
bool PlayerJourney::PlayLevels(int first, int last) {
    const std::string button = fmt::format("LevelButton{}", first);
    if (!Click(button)) {
        return false;
    }
    transcript_.Line(fmt::format("level list: level {} chosen", first));
    const bool loaded = runner_.RunUntil(
        [] { return SceneManager::GetActiveScene().buildIndex() == scenes::kLevelScene; }, 30);
    if (!loaded) {
        return Fail("the level scene did not load");
    }
    auto runs = Autopilot::PlayLevels(runner_, transcript_, last - first + 1);
    // Added before the outcome is checked, so the totals also include the runs of a failed call
    // and those of earlier calls.
    runs_.insert(runs_.end(), runs.begin(), runs.end());
    // The count is compared first, so with at least one level asked for, an empty result never
    // reaches back().
    const bool allDone = static_cast<int>(runs.size()) == last - first + 1 && runs.back().completed;
    if (!allDone) {
        return Fail(
            fmt::format("level {} was not completed", runs.empty() ? first : runs.back().level));
    }
    if (!Click("Home")) {
        return false;
    }
    const bool menu = runner_.RunUntil(
        [] { return SceneManager::GetActiveScene().buildIndex() == scenes::kMainMenuScene; }, 60);
    if (!menu) {
        return Fail("the main menu did not come back after the levels");
    }
    WaitShown("LoggedInView");
    WaitForBackend();
    transcript_.Line("back in the main menu");
    return true;
}

bool PlayerJourney::WaitForMenuCash(long total, double seconds) {
    return WaitForMenuCash([total] { return total; }, seconds);
}

// The target is asked for again at each check because it can move during the wait. In RunPlay, 500
// points and three checkpoints make 800; if 200 points kept from an earlier run arrive meanwhile,
// the target becomes 1000. The match must be exact, so a higher amount does not end the wait.
bool PlayerJourney::WaitForMenuCash(const std::function<long()>& total, double seconds) {
    if (!runner_.RunUntil(
            [&total] { return CashAmount(ScreenDriver::TextOf("MenuCashText")) == total(); },
            seconds)) {
        return Fail(fmt::format("the menu's cash shows \"{}\", not the total {}",
                                TextOf("MenuCashText"), total()));
    }
    transcript_.Line(fmt::format("main menu: cash \"{}\", the refreshed total {}",
                                 TextOf("MenuCashText"), total()));
    return true;
}

bool PlayerJourney::ShowAccountPanel() {
    if (!Click("OpenAccountPanelButton")) {
        return false;
    }
    if (!WaitShown("AccountPanel")) {
        return Fail("the account panel did not open");
    }
    // The cash text is read after the backend calls settle, so that panelBalance_ holds the
    // refreshed figure. When the panel fails to open, panelBalance_ keeps its previous value.
    WaitForBackend();
    transcript_.Line(fmt::format("account panel: user \"{}\", cash \"{}\"",
                                 TextOf("AccountPanelUserName"), TextOf("AccountPanelUserCash")));
    panelBalance_ = DigitsOf(TextOf("AccountPanelUserCash"));
    return Click("AccountPanelCloseButton");
}

int PlayerJourney::levelsCompleted() const {
    int completed = 0;
    for (const auto& run : runs_) {
        completed += run.completed ? 1 : 0;
    }
    return completed;
}

// Includes checkpoints of runs that were not completed; RunPlay counts 100 points for each.
int PlayerJourney::checkpointsPassed() const {
    int checkpoints = 0;
    for (const auto& run : runs_) {
        checkpoints += run.checkpoints;
    }
    return checkpoints;
}

bool PlayerJourney::LoggedIn() const { return IsShown("LoggedInView"); }

// Tells three outcomes apart because RunPlay registers the stored credentials only on Unknown and
// gives up on Failed. The toasts are compared as exact text, so a change to the game's wording
// must be made here too.
PlayerJourney::RememberedLogin PlayerJourney::WaitForRememberedLogin(double seconds) {
    transcript_.Line("main menu: the remembered account did not log in; waiting for it");
    // The toast of a refusal names it; a busy backend's toast says the game tries again.
    auto refusal = [] {
        return IsShown("Toast") && !ScreenDriver::TextOf("ToastText").empty() &&
               ScreenDriver::TextOf("ToastText") != "Server busy, trying again";
    };
    // Ends early on login or on a refusal, while the busy toast keeps it waiting. A timeout is not
    // handled separately: an empty or busy toast then falls through to Failed.
    runner_.RunUntil([&] { return IsShown("LoggedInView") || refusal(); }, seconds);
    if (IsShown("LoggedInView")) {
        WaitForBackend();
        transcript_.Line("main menu: logged in to the remembered account");
        return RememberedLogin::LoggedIn;
    }
    const std::string toast = IsShown("Toast") ? TextOf("ToastText") : std::string();
    if (toast == "User Not Found") {
        transcript_.Line("main menu: the backend has no remembered account; it was never made");
        return RememberedLogin::Unknown;
    }
    Fail("the remembered account did not log in, and it is not replaced; the toast said \"" +
         toast + "\"");
    return RememberedLogin::Failed;
}

// Uses the same CashAmount as WaitForMenuCash, so both read a given menu text as the same number.
long PlayerJourney::MenuBalance() const { return CashAmount(TextOf("MenuCashText")); }

}  // namespace citydrive
