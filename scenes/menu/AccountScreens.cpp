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
#include "scenes/MainMenuScene.h"
#include "scenes/SceneKit.h"

namespace citydrive::scenes {

namespace {
using Password = InputField::ContentType;

// A click listener that reaches the controller only while it lives.
std::function<void()> OnAccount(UserLoginHandler& account, void (UserLoginHandler::*operation)()) {
    Handle<UserLoginHandler> target = account.handle<UserLoginHandler>();
    return [target, operation] {
        if (UserLoginHandler* a = target.get()) {
            (a->*operation)();
        }
    };
}

void SetActive(const Handle<GameObject>& object, bool active) {
    if (GameObject* o = object.get()) {
        o->SetActive(active);
    }
}

// Shows one screen of the account flow and hides the others.
std::function<void()> ShowOnly(const Handle<GameObject>& shown,
                               std::initializer_list<Handle<GameObject>> screens) {
    std::vector<Handle<GameObject>> all(screens);
    return [shown, all] {
        for (const Handle<GameObject>& screen : all) {
            SetActive(screen, screen == shown);
        }
    };
}

void SetLabel(const Handle<Text>& label, const char* text) {
    if (Text* t = label.get()) {
        t->text = text;
    }
}
}  // namespace

void BuildAccountScreens(const MainMenuParts& parts) {
    GameObject& canvas = *parts.canvas;
    UserLoginHandler& account = *parts.account;
    GameObject& root = Panel("AccountScreens", &canvas);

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
    Text& loginShowLabel = Label("LoginShowPasswordLabel", &loginShow.gameObject(), "Show");
    Button& forgot = MakeButton("LoginForgotPasswordButton", &login);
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
    Button& registerShow = MakeButton("RegisterShowPasswordButton", &registration,
                                      OnAccount(account, &UserLoginHandler::ChangeTextViewType));
    Text& registerShowLabel =
        Label("RegisterShowPasswordLabel", &registerShow.gameObject(), "Show");
    Button& registerBack = MakeButton("RegisterBackButton", &registration);

    GameObject& reset = Panel("ResetPasswordScreen", &root, false);
    InputField& resetEmail = Field("ResetEmailField", &reset);
    MakeButton("ResetSendButton", &reset,
               OnAccount(account, &UserLoginHandler::ForgetPasswordClicked));
    Button& resetBack = MakeButton("ResetBackButton", &reset);

    GameObject& loggedIn = Panel("LoggedInView", &root, false);
    Label("LoggedInText", &loggedIn, "You are logged in");
    Button& openPanel = MakeButton("OpenAccountPanelButton", &loggedIn);
    MakeButton("LoggedInLogoutButton", &loggedIn,
               OnAccount(account, &UserLoginHandler::LogOutClicked));

    // The panel's texts are filled by AccountInfoPopUp when it opens.
    GameObject& panel = Panel("AccountPanel", &root, false);
    Text& userName = Label("AccountPanelUserName", &panel);
    Text& userCash = Label("AccountPanelUserCash", &panel);
    Image& googleMark = Picture("AccountPanelGoogleMark", &panel, "google_mark");
    googleMark.gameObject().SetActive(false);
    auto& popUp = panel.AddComponent<AccountInfoPopUp>();
    popUp.userName = userName.handle<Text>();
    popUp.userCash = userCash.handle<Text>();
    popUp.google = googleMark.gameObject().handle();
    Handle<AccountInfoPopUp> popUpHandle = popUp.handle<AccountInfoPopUp>();
    Handle<GameObject> panelHandle = panel.handle();
    MakeButton("AccountPanelLoginButton", &panel, [popUpHandle, panelHandle] {
        SetActive(panelHandle, false);
        if (AccountInfoPopUp* p = popUpHandle.get()) {
            p->Login();
        }
    });
    MakeButton("AccountPanelLogoutButton", &panel, [popUpHandle] {
        if (AccountInfoPopUp* p = popUpHandle.get()) {
            p->LogOut();
        }
    });
    Button& sound = MakeButton("AccountPanelSoundButton", &panel,
                               OnAccount(account, &UserLoginHandler::SoundToggle));
    Text& soundLabel = Label("AccountPanelSoundLabel", &sound.gameObject(), "Sound on");
    Handle<UserLoginHandler> accountHandle = account.handle<UserLoginHandler>();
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
    Popup(panel, "Your account", MakeButton("AccountPanelCloseButton", &panel, [panelHandle] {
              SetActive(panelHandle, false);
          }));
    openPanel.onClick.AddListener([panelHandle] { SetActive(panelHandle, true); });

    GameObject& loading = Panel("LoadingOverlay", &root, false);
    Label("LoadingText", &loading, "Loading...");

    // The kept sign-in object: a second menu load brings a copy that removes itself.
    GameObject::Create("GooglePlayServices").AddComponent<GooglePlayServicesConfig>();

    // References of the controller.
    account.loginEmailInputField = loginEmail.handle<InputField>();
    account.loginPasswordInputField = loginPassword.handle<InputField>();
    account.registerEmailInputField = registerEmail.handle<InputField>();
    account.registerPasswordInputField = registerPassword.handle<InputField>();
    account.registerRetryPasswordInputField = registerAgain.handle<InputField>();
    account.registerRefferalCodeInputField = registerReferral.handle<InputField>();
    account.forgetPasswordEmailField = resetEmail.handle<InputField>();
    account.continueLoginScreen = firstRun.handle();
    // The password again stays masked when the others are shown.
    account.inputFields = {loginPassword.handle<InputField>(),
                           registerPassword.handle<InputField>()};
    account.passInputField = registerAgain.handle<InputField>();

    // Event hooks, as a player expects the screens to follow.
    const Handle<GameObject> firstRunH = firstRun.handle();
    const Handle<GameObject> loginH = login.handle();
    const Handle<GameObject> registrationH = registration.handle();
    const Handle<GameObject> resetH = reset.handle();
    const Handle<GameObject> loggedInH = loggedIn.handle();
    const Handle<GameObject> loadingH = loading.handle();
    const std::initializer_list<Handle<GameObject>> flow = {firstRunH, loginH, registrationH,
                                                            resetH, loggedInH};
    account.OldUser.AddListener(ShowOnly(loginH, flow));
    account.SignedUpEvent.AddListener(ShowOnly(registrationH, flow));
    account.LoggedInEvent.AddListener(ShowOnly(loggedInH, flow));
    account.LoggedInEvent.AddListener([loadingH] { SetActive(loadingH, false); });
    account.LoggedOutEvent.AddListener(ShowOnly(loginH, flow));
    account.loadingEvent.AddListener([loadingH] { SetActive(loadingH, true); });
    account.loadingEventUndo.AddListener([loadingH] { SetActive(loadingH, false); });
    forgot.onClick.AddListener(ShowOnly(resetH, flow));
    resetBack.onClick.AddListener(
        OnAccount(account, &UserLoginHandler::ClearAllForgetPasswordFields));
    resetBack.onClick.AddListener(ShowOnly(loginH, flow));
    registerBack.onClick.AddListener(
        OnAccount(account, &UserLoginHandler::ClearAllRegisterFormFields));
    registerBack.onClick.AddListener(ShowOnly(loginH, flow));

    const Handle<Text> loginShowH = loginShowLabel.handle<Text>();
    const Handle<Text> registerShowH = registerShowLabel.handle<Text>();
    account.PassStandardView.AddListener([loginShowH, registerShowH] {
        SetLabel(loginShowH, "Hide");
        SetLabel(registerShowH, "Hide");
    });
    account.PassEncryptView.AddListener([loginShowH, registerShowH] {
        SetLabel(loginShowH, "Show");
        SetLabel(registerShowH, "Show");
    });

    const Handle<Text> soundH = soundLabel.handle<Text>();
    account.SounOnEvent.AddListener([soundH] {
        AudioListener::SetVolume(1.0f);
        SetLabel(soundH, "Sound on");
    });
    account.SounOffEvent.AddListener([soundH] {
        AudioListener::SetVolume(0.0f);
        SetLabel(soundH, "Sound off");
    });
}

}  // namespace citydrive::scenes
