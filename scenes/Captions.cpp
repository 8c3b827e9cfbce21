/*
 * Turns the name of a UI object into the words shown on it, from two fixed tables: one for buttons
 * and similar controls, one for the placeholders of input fields. The two public functions each
 * pass their own table to one shared lookup, so a name is found only through the function that
 * belongs to its table. Names are matched exactly, letter case included, and an unknown name gives
 * an empty string rather than an error. An object renamed in a scene therefore loses its words
 * silently unless its key here changes too.
 */
#include "scenes/Captions.h"

#include <map>
#include <string_view>

namespace citydrive::scenes {

namespace {
// Keys and captions are views of string literals, which live as long as the program. An entry
// built from a temporary string would leave a dangling view in the table.
const std::map<std::string_view, std::string_view>& ButtonCaptions() {
    // Built on the first call and kept from then on. A key entered twice still compiles, but only
    // one of its captions survives. Captions may count from 1 where names count from 0:
    // CurrencyButton0 reads "Currency 1".
    static const std::map<std::string_view, std::string_view> captions{
        // The menu.
        {"PlayButton", "Play"},
        {"GarageButton", "Garage"},
        {"SteeringButton", "Steering wheel"},
        {"TouchButton", "Touch steering"},
        {"SoundOffButton", "Sound off"},
        {"SoundOnButton", "Sound on"},
        {"MoreGamesButton", "More games"},
        {"RateButton", "Rate us"},
        {"PrivacyButton", "Privacy"},
        {"OtherAppButton", "Wallet app"},
        {"QuitButton", "Quit"},
        {"MenuLeaderboardButton", "Leaderboard"},
        {"MenuReferralButton", "Invite friends"},
        {"CashOutButton", "Cash out"},
        {"TransactionHistoryButton", "History"},
        {"NotificationSettingsButton", "Notifications"},
        {"InboxButton", "Inbox"},
        {"SelectionModeMenuButton", "Menu"},
        // Vehicles, garage and levels.
        {"VehicleLeftButton", "<"},
        {"VehicleRightButton", ">"},
        {"VehicleBuyButton", "Buy"},
        {"VehicleSelectButton", "Select"},
        {"VehicleBackButton", "Back"},
        {"GaragePreviousButton", "<"},
        {"GarageNextButton", ">"},
        {"GarageBuyButton", "Buy"},
        {"GarageSelectButton", "Select"},
        {"GarageBackButton", "Back"},
        {"GarageMainMenuButton", "Menu"},
        {"GarageClickSound", "Click sound"},
        {"NotEnoughCoinsPanelOkButton", "OK"},
        {"VehicleBoughtPanelOkButton", "OK"},
        {"GarageNotEnoughCashPanelOkButton", "OK"},
        {"GarageBoughtPanelOkButton", "OK"},
        // Account screens.
        {"FirstRunEmailButton", "Log in with e-mail"},
        {"FirstRunGoogleButton", "Sign in with Google"},
        {"FirstRunSignUpButton", "Create an account"},
        {"LoginButton", "Log in"},
        {"LoginForgotPasswordButton", "Forgot password?"},
        {"LoginSignUpButton", "Create an account"},
        {"LoginGoogleButton", "Sign in with Google"},
        {"RegisterButton", "Register"},
        {"RegisterBackButton", "Back"},
        {"ResetSendButton", "Send reset link"},
        {"ResetBackButton", "Back"},
        {"OpenAccountPanelButton", "Account"},
        {"LoggedInLogoutButton", "Log out"},
        {"AccountPanelLoginButton", "Log in"},
        {"AccountPanelLogoutButton", "Log out"},
        {"AccountPanelPrivacyButton", "Privacy"},
        {"AccountPanelCryptoAppButton", "Wallet app"},
        {"AccountPanelCloseButton", "x"},
        {"AlertCloseButton", "OK"},
        // Popups of the menu.
        {"LeaderboardLiveButton", "Live"},
        {"LeaderboardPreviousWinnersButton", "Previous winners"},
        {"LeaderboardCloseButton", "x"},
        {"ReferralCopyButton", "Copy"},
        {"ReferralInvitesButton", "Invites"},
        {"ReferralRewardsButton", "Rewards"},
        {"ReferralCloseButton", "x"},
        {"WithdrawPopUpCloseButton", "x"},
        {"CurrencyButton0", "Currency 1"},
        {"CurrencyButton1", "Currency 2"},
        {"CurrencyButton2", "Currency 3"},
        {"WithdrawButton", "Withdraw"},
        {"CashOutCloseButton", "x"},
        {"TransactionCloseButton", "x"},
        {"NotificationSettingsCloseButton", "x"},
        {"InboxCloseButton", "x"},
        {"bgImage", "Open"},
        {"NotificationDetailsCloseButton", "x"},
        // The level.
        {"EngineOn", "Engine"},
        {"PauseButton", "Pause"},
        {"EngineOff", "Engine off"},
        {"HornOn", "Horn"},
        {"HornOff", "Horn off"},
        {"SteeringWheel", "Wheel"},
        {"TouchSteering", "Touch"},
        {"Resume", "Resume"},
        {"PauseRestart", "Restart"},
        {"PauseHome", "Home"},
        {"Next", "Next level"},
        {"Restart", "Restart"},
        {"Home", "Home"},
    };
    // Hands out the static map itself, so a lookup does not copy the table.
    return captions;
}

// Held and built like the button table, but with names of its own: LoginEmailField gives "E-mail"
// here and has no entry among the captions.
const std::map<std::string_view, std::string_view>& FieldPlaceholders() {
    static const std::map<std::string_view, std::string_view> placeholders{
        {"LoginEmailField", "E-mail"},
        {"LoginPasswordField", "Password"},
        {"RegisterEmailField", "E-mail"},
        {"RegisterPasswordField", "Password"},
        {"RegisterRetryPasswordField", "Password again"},
        {"RegisterReferralField", "Referral code (optional)"},
        {"ResetEmailField", "E-mail"},
        {"PayoutEmailField", "Payout e-mail"},
    };
    return placeholders;
}

// The name is searched for as a view, without a copy. The result is a string of its own, so
// callers may keep or change it without touching the table.
std::string Lookup(const std::map<std::string_view, std::string_view>& table,
                   const std::string& name) {
    const auto found = table.find(name);
    // The miss has to be ruled out before found is read, since end() has no entry behind it.
    return found != table.end() ? std::string(found->second) : std::string();
}
}  // namespace

// "EngineOn" gives "Engine"; "engineon" gives an empty string.
std::string CaptionOf(const std::string& objectName) {
    return Lookup(ButtonCaptions(), objectName);
}

std::string PlaceholderOf(const std::string& fieldName) {
    return Lookup(FieldPlaceholders(), fieldName);
}

}  // namespace citydrive::scenes
