/*
 * Builds the main menu as one canvas, one account controller and the screens that hang off them.
 * The menu screens need the canvas alone; the account, social, wallet and inbox screens also take
 * a pointer to the controller, so it is created before them. The controller gets its toast and
 * alert before those screens are built. The layout runs last, once the canvas has all its
 * children.
 */
#include "scenes/MainMenuScene.h"

#include "account/AnimationController.h"
#include "account/UserLoginHandler.h"
#include "core/GameConfig.h"
#include "platform/engine/Animation.h"
#include "scenes/SceneKit.h"
#include "scenes/ScreenLayout.h"
#include "scenes/layout/MenuLayout.h"
#include "scenes/menu/AccountScreens.h"
#include "scenes/menu/InboxScreens.h"
#include "scenes/menu/MenuScreens.h"
#include "scenes/menu/SocialScreens.h"
#include "scenes/menu/WalletScreens.h"

namespace citydrive::scenes {

namespace {
// How long the toast stays before its animation ends it.
constexpr double kToastSeconds = 2.5;

void BuildToastAndAlert(GameObject& canvas, UserLoginHandler& account) {
    GameObject& toast = Panel("Toast", &canvas, false);
    Text& toastText = Label("ToastText", &toast);
    auto& ender = toast.AddComponent<AnimationController>();
    auto& animation = toast.AddComponent<Animation>();
    animation.length = kToastSeconds;
    Handle<AnimationController> enderHandle = ender.handle<AnimationController>();
    // Length and event share one constant, so the toast is ended just as its animation runs out,
    // at 2.5 seconds. The handle is looked up at that moment, as the component may be gone by
    // then.
    animation.events.push_back({kToastSeconds, [enderHandle] {
                                    if (AnimationController* e = enderHandle.get()) {
                                        e->DeactivateToaster();
                                    }
                                }});

    GameObject& alert = Panel("AlertPanel", &canvas, false);
    Text& alertText = Label("AlertText", &alert);
    Handle<UserLoginHandler> accountHandle = account.handle<UserLoginHandler>();
    Button& ok = MakeButton("AlertCloseButton", &alert, [accountHandle] {
        if (UserLoginHandler* a = accountHandle.get()) {
            a->DeactiveAlert();
        }
    });
    // In front of everything, as a popup without a title: Escape presses its OK.
    alert.AddComponent<ModalPanel>().close = ok.handle<Button>();

    // The controller shows its messages through these four handles; both panels start hidden and
    // wait for it.
    account.toaster.toastObj = toast.handle();
    account.toaster.toastMsg = toastText.handle<Text>();
    account.toaster.alertPanel = alert.handle();
    account.toaster.alertPanelText = alertText.handle<Text>();
}
}  // namespace

void BuildMainMenuScene(Scene& /*scene*/) {
    GameObject::Create("GameConfig").AddComponent<GameConfig>();
    GameObject& canvas = Panel("MenuCanvas", nullptr);
    BuildMenuScreens(canvas);
    auto& account = GameObject::Create("AccountController").AddComponent<UserLoginHandler>();
    BuildToastAndAlert(canvas, account);
    BuildAccountScreens(MainMenuParts{&canvas, &account});
    BuildSocialScreens(MainMenuParts{&canvas, &account});
    BuildWalletScreens(MainMenuParts{&canvas, &account});
    BuildInboxScreens(MainMenuParts{&canvas, &account});
    WarnUnplaced("menu", LayOutMenu(canvas));
}

}  // namespace citydrive::scenes
