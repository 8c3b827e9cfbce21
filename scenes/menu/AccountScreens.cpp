/*
 * Builds the account part of the main menu: the sign-in screens, the account panel and the loading
 * overlay, all driven by one UserLoginHandler. Button clicks go into the controller through
 * OnAccount, and the controller's events come back through listeners that switch screens and
 * labels. BuildSignInScreens must run first, since the panel builder and WireSignInFlow use the
 * buttons and handles it returns. Listeners keep handles and not references, because they run long
 * after the building functions have returned.
 */
#include "scenes/menu/AccountScreens.h"

#include <functional>
#include <initializer_list>
#include <string>

#include "account/AccountInfoPopUp.h"
#include "account/GooglePlayServicesConfig.h"
#include "account/UserLoginHandler.h"
#include "core/Settings.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/AudioListener.h"
#include "platform/ui/Guarded.h"
#include "scenes/MainMenuScene.h"
#include "scenes/SceneKit.h"

namespace citydrive::scenes {

namespace {
using Password = InputField::ContentType;

// A click listener that reaches the controller only while it lives.
std::function<void()> OnAccount(UserLoginHandler& account, void (UserLoginHandler::*operation)()) {
    // The listener keeps a handle because the button it is added to may outlive the controller.
    Handle<UserLoginHandler> target = account.handle<UserLoginHandler>();
    return [target, operation] {
        // The handle is resolved at each click, so a click after the controller has gone does
        // nothing.
        if (UserLoginHandler* a = target.get()) {
            (a->*operation)();
        }
    };
}

// Shows one screen of the account flow and hides the others.
std::function<void()> ShowOnly(const Handle<GameObject>& shown,
                               std::initializer_list<Handle<GameObject>> screens) {
    // An initializer_list does not own its elements beyond the call, so the handles are copied
    // into a vector that the listener can keep.
    std::vector<Handle<GameObject>> all(screens);
    return [shown, all] {
        for (const Handle<GameObject>& screen : all) {
            // One pass both shows and hides: the screen equal to the shown handle gets true, each
            // other one false. A shown handle that is not in the list would leave all the listed
            // screens hidden.
            SetActive(screen, screen == shown);
        }
    };
}

// The screens of signing in, in the order a player meets them, and what of
// them the flow's hooks switch between.
struct SignInScreens {
    // Handles, because the listeners made from them run after this struct has gone.
    Handle<GameObject> firstRun, login, registration, reset, loggedIn;
    // The button pointers are null until BuildSignInScreens fills them. They are dereferenced
    // without a check, but only while the menu is being built; no listener captures them.
    Button* forgot = nullptr;
    Button* registerBack = nullptr;
    Button* resetBack = nullptr;
    Button* openPanel = nullptr;
    Handle<Text> loginShow, registerShow;
};

// Builds the five screens hidden, gives the controller handles to its input fields, and returns
// what the later steps need. Buttons that call the controller get their listener here; those that
// only move between screens are returned without one and wired in WireSignInFlow.
SignInScreens BuildSignInScreens(GameObject& root, UserLoginHandler& account) {
    SignInScreens screens;
    // First run: e-mail, Google or a new account.
    GameObject& firstRun = Panel("FirstRunScreen", &root, false);
    MakeButton("FirstRunEmailButton", &firstRun,
               OnAccount(account, &UserLoginHandler::ContinueWithEmail));
    MakeButton("FirstRunGoogleButton", &firstRun,
               OnAccount(account, &UserLoginHandler::LoginWithGoogleClicked));
    MakeButton("FirstRunSignUpButton", &firstRun,
               OnAccount(account, &UserLoginHandler::SignupRegisteration));

    GameObject& login = Panel("EmailLoginScreen", &root, false);
    InputField& loginEmail = Field("LoginEmailField", &login);
    InputField& loginPassword = Field("LoginPasswordField", &login, Password::Password);
    MakeButton("LoginButton", &login, OnAccount(account, &UserLoginHandler::LoginWithUs));
    Button& loginShow = MakeButton("LoginShowPasswordButton", &login,
                                   OnAccount(account, &UserLoginHandler::ChangeTextViewType));
    // The label's handle is kept because its word changes with the password view, on the
    // controller's events and not on the click itself.
    screens.loginShow =
        Label("LoginShowPasswordLabel", &loginShow.gameObject(), "Show").handle<Text>();
    // No listener yet: this button only switches to the reset screen, and ShowOnly needs the
    // handles of all five screens, which are not built at this point.
    screens.forgot = &MakeButton("LoginForgotPasswordButton", &login);
    MakeButton("LoginSignUpButton", &login,
               OnAccount(account, &UserLoginHandler::SignupRegisteration));
    MakeButton("LoginGoogleButton", &login,
               OnAccount(account, &UserLoginHandler::LoginWithGoogleClicked));

    GameObject& registration = Panel("RegisterScreen", &root, false);
    InputField& registerEmail = Field("RegisterEmailField", &registration);
    InputField& registerPassword =
        Field("RegisterPasswordField", &registration, Password::Password);
    InputField& registerAgain =
        Field("RegisterRetryPasswordField", &registration, Password::Password);
    InputField& registerReferral = Field("RegisterReferralField", &registration);
    MakeButton("RegisterButton", &registration,
               OnAccount(account, &UserLoginHandler::RegisterAccountClicked));
    // The same controller operation as the show button of the login screen, so the two screens
    // share one password view state.
    Button& registerShow = MakeButton("RegisterShowPasswordButton", &registration,
                                      OnAccount(account, &UserLoginHandler::ChangeTextViewType));
    screens.registerShow =
        Label("RegisterShowPasswordLabel", &registerShow.gameObject(), "Show").handle<Text>();
    screens.registerBack = &MakeButton("RegisterBackButton", &registration);

    GameObject& reset = Panel("ResetPasswordScreen", &root, false);
    InputField& resetEmail = Field("ResetEmailField", &reset);
    MakeButton("ResetSendButton", &reset,
               OnAccount(account, &UserLoginHandler::ForgetPasswordClicked));
    screens.resetBack = &MakeButton("ResetBackButton", &reset);

    GameObject& loggedIn = Panel("LoggedInView", &root, false);
    Label("LoggedInText", &loggedIn, "You are logged in");
    screens.openPanel = &MakeButton("OpenAccountPanelButton", &loggedIn);
    MakeButton("LoggedInLogoutButton", &loggedIn,
               OnAccount(account, &UserLoginHandler::LogOutClicked));

    // References of the controller.
    account.loginEmailInputField = loginEmail.handle<InputField>();
    account.loginPasswordInputField = loginPassword.handle<InputField>();
    account.registerEmailInputField = registerEmail.handle<InputField>();
    account.registerPasswordInputField = registerPassword.handle<InputField>();
    account.registerRetryPasswordInputField = registerAgain.handle<InputField>();
    account.registerRefferalCodeInputField = registerReferral.handle<InputField>();
    account.forgetPasswordEmailField = resetEmail.handle<InputField>();
    // The first-run screen is handed to the controller because no listener in WireSignInFlow shows
    // it; they only hide it.
    account.continueLoginScreen = firstRun.handle();
    // The password again stays masked when the others are shown.
    account.inputFields = {loginPassword.handle<InputField>(),
                           registerPassword.handle<InputField>()};
    account.passInputField = registerAgain.handle<InputField>();

    screens.firstRun = firstRun.handle();
    screens.login = login.handle();
    screens.registration = registration.handle();
    screens.reset = reset.handle();
    screens.loggedIn = loggedIn.handle();
    return screens;
}

// The account panel; its texts are filled by AccountInfoPopUp when it opens.
void BuildAccountPanel(GameObject& root, UserLoginHandler& account, Button& openPanel) {
    // The panel hangs beside the sign-in screens and is not one of the screens ShowOnly switches,
    // so a change of screen leaves it open or closed as it was.
    GameObject& panel = Panel("AccountPanel", &root, false);
    Text& userName = Label("AccountPanelUserName", &panel);
    Text& userCash = Label("AccountPanelUserCash", &panel);
    Image& googleMark = Picture("AccountPanelGoogleMark", &panel, "google_mark");
    // The mark starts hidden, and its object is handed to the pop-up below.
    googleMark.gameObject().SetActive(false);
    auto& popUp = panel.AddComponent<AccountInfoPopUp>();
    popUp.userName = userName.handle<Text>();
    popUp.userCash = userCash.handle<Text>();
    popUp.google = googleMark.gameObject().handle();
    Handle<AccountInfoPopUp> popUpHandle = popUp.handle<AccountInfoPopUp>();
    Handle<GameObject> panelHandle = panel.handle();
    // The panel is closed before Login runs, so it does not cover the screen that follows. The two
    // handles are independent: the panel still closes if the pop-up component has gone.
    MakeButton("AccountPanelLoginButton", &panel, [popUpHandle, panelHandle] {
        SetActive(panelHandle, false);
        if (AccountInfoPopUp* p = popUpHandle.get()) {
            p->Login();
        }
    });
    // Unlike the login button, this one leaves the panel as it is.
    MakeButton("AccountPanelLogoutButton", &panel, [popUpHandle] {
        if (AccountInfoPopUp* p = popUpHandle.get()) {
            p->LogOut();
        }
    });
    Button& sound = MakeButton("AccountPanelSoundButton", &panel,
                               OnAccount(account, &UserLoginHandler::SoundToggle));
    Text& soundLabel = Label("AccountPanelSoundLabel", &sound.gameObject(), "Sound on");
    Handle<UserLoginHandler> accountHandle = account.handle<UserLoginHandler>();
    // Written out instead of using OnAccount, which takes only operations without arguments. The
    // address is read from Settings at the click, so a setting changed after the menu was built
    // still counts.
    MakeButton("AccountPanelPrivacyButton", &panel, [accountHandle] {
        if (UserLoginHandler* a = accountHandle.get()) {
            a->ViewMorePP(Settings::Get().privacyUrl);
        }
    });
    MakeButton("AccountPanelCryptoAppButton", &panel, [accountHandle] {
        if (UserLoginHandler* a = accountHandle.get()) {
            a->OpenCryptoAppStore(Settings::Get().cryptoAppUrl);
        }
    });
    Popup(panel, "Your account", "AccountPanelCloseButton");
    openPanel.onClick.AddListener([panelHandle] { SetActive(panelHandle, true); });

    // The label follows the controller's two sound events and not the click, so its words and the
    // volume change together.
    const Handle<Text> soundH = soundLabel.handle<Text>();
    account.SounOnEvent.AddListener([soundH] {
        AudioListener::SetVolume(1.0f);
        SetText(soundH, "Sound on");
    });
    account.SounOffEvent.AddListener([soundH] {
        // The volume is either 1 or 0; turning the sound on again goes back to full volume, not to
        // an earlier level.
        AudioListener::SetVolume(0.0f);
        SetText(soundH, "Sound off");
    });
}

// Event hooks, as a player expects the screens to follow.
void WireSignInFlow(const SignInScreens& screens, UserLoginHandler& account,
                    const Handle<GameObject>& loading) {
    // The screens that exclude one another. The loading overlay and the account panel are left
    // out, as they lie over whichever screen is shown.
    const std::initializer_list<Handle<GameObject>> flow = {
        screens.firstRun, screens.login, screens.registration, screens.reset, screens.loggedIn};
    // For example, OldUser sets the login screen active and the first-run, registration, reset and
    // logged-in screens inactive.
    account.OldUser.AddListener(ShowOnly(screens.login, flow));
    account.SignedUpEvent.AddListener(ShowOnly(screens.registration, flow));
    account.LoggedInEvent.AddListener(ShowOnly(screens.loggedIn, flow));
    // A finished login also takes the overlay away, so it does not depend on loadingEventUndo
    // being raised as well.
    account.LoggedInEvent.AddListener([loading] { SetActive(loading, false); });
    account.LoggedOutEvent.AddListener(ShowOnly(screens.login, flow));
    account.loadingEvent.AddListener([loading] { SetActive(loading, true); });
    account.loadingEventUndo.AddListener([loading] { SetActive(loading, false); });
    screens.forgot->onClick.AddListener(ShowOnly(screens.reset, flow));
    // Going back both empties the reset fields through the controller and returns to the login
    // screen, so an abandoned entry is not there at the next visit. The register button below does
    // the same for its form.
    screens.resetBack->onClick.AddListener(
        OnAccount(account, &UserLoginHandler::ClearAllForgetPasswordFields));
    screens.resetBack->onClick.AddListener(ShowOnly(screens.login, flow));
    screens.registerBack->onClick.AddListener(
        OnAccount(account, &UserLoginHandler::ClearAllRegisterFormFields));
    screens.registerBack->onClick.AddListener(ShowOnly(screens.login, flow));

    // Local copies, so that the lambdas capture the handles by value and not the struct, which
    // ends with BuildAccountScreens.
    const Handle<Text> loginShowH = screens.loginShow;
    const Handle<Text> registerShowH = screens.registerShow;
    // The label names what the next press will do: "Hide" while the password can be read, "Show"
    // while it is masked. Both labels change whichever screen was used.
    account.PassStandardView.AddListener([loginShowH, registerShowH] {
        SetText(loginShowH, "Hide");
        SetText(registerShowH, "Hide");
    });
    account.PassEncryptView.AddListener([loginShowH, registerShowH] {
        SetText(loginShowH, "Show");
        SetText(registerShowH, "Show");
    });
}
}  // namespace

void BuildAccountScreens(const MainMenuParts& parts) {
    // The account must not be null; it is dereferenced without a check.
    UserLoginHandler& account = *parts.account;
    GameObject& root = Panel("AccountScreens", parts.canvas);
    const SignInScreens screens = BuildSignInScreens(root, account);
    BuildAccountPanel(root, account, *screens.openPanel);

    // Created after the screens and the panel under the same root, and hidden until loadingEvent.
    GameObject& loading = Panel("LoadingOverlay", &root, false);
    Label("LoadingText", &loading, "Loading...");

    // The kept sign-in object: a second menu load brings a copy that removes itself.
    GameObject::Create("GooglePlayServices").AddComponent<GooglePlayServicesConfig>();

    // Wired last, as it needs the finished screens and the overlay's handle.
    WireSignInFlow(screens, account, loading.handle());
}

}  // namespace citydrive::scenes
