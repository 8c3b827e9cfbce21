#pragma once

namespace citydrive::scenes {

struct MainMenuParts;

// The account screens of the main menu, wired to the account controller.
// Object names, which tests and the autopilot click and read:
//
// first-run screen "FirstRunScreen" (the controller's continueLoginScreen):
//   "FirstRunEmailButton", "FirstRunGoogleButton", "FirstRunSignUpButton"
// e-mail login "EmailLoginScreen":
//   fields "LoginEmailField", "LoginPasswordField"; buttons "LoginButton",
//   "LoginShowPasswordButton" (label "LoginShowPasswordLabel"),
//   "LoginForgotPasswordButton", "LoginSignUpButton", "LoginGoogleButton"
// registration "RegisterScreen":
//   fields "RegisterEmailField", "RegisterPasswordField",
//   "RegisterRetryPasswordField", "RegisterReferralField"; buttons
//   "RegisterButton", "RegisterShowPasswordButton" (label
//   "RegisterShowPasswordLabel"), "RegisterBackButton"
// password reset "ResetPasswordScreen":
//   field "ResetEmailField"; buttons "ResetSendButton", "ResetBackButton"
// logged-in view "LoggedInView":
//   label "LoggedInText"; buttons "OpenAccountPanelButton", "LoggedInLogoutButton"
// account panel "AccountPanel":
//   labels "AccountPanelUserName", "AccountPanelUserCash"; mark
//   "AccountPanelGoogleMark"; buttons "AccountPanelLoginButton",
//   "AccountPanelLogoutButton", "AccountPanelSoundButton" (label
//   "AccountPanelSoundLabel"), "AccountPanelPrivacyButton",
//   "AccountPanelCryptoAppButton", "AccountPanelCloseButton"
// loading overlay "LoadingOverlay"
// the kept Google sign-in object "GooglePlayServices"
void BuildAccountScreens(const MainMenuParts& parts);

}  // namespace citydrive::scenes
