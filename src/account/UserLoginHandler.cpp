#include "account/UserLoginHandler.h"

#include "backend/ScoreOutbox.h"
#include "core/GameConfig.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/StaticReset.h"
#include "platform/sdk/Application.h"

namespace citydrive {

Handle<UserLoginHandler> UserLoginHandler::Instance;
bool UserLoginHandler::rootDeviceFounded = false;

namespace {
const StaticReset resetUserLoginHandler{[] {
    UserLoginHandler::Instance = {};
    UserLoginHandler::rootDeviceFounded = false;
}};
}  // namespace

UserLoginHandler::UserLoginHandler() : basePath(GameConfig::baseUrl) {}

void UserLoginHandler::OnEnable() {
    Instance = handle<UserLoginHandler>();
    ScoreOutbox::Resend();
}

void UserLoginHandler::DeactiveToaster() { toaster.ClearToastMessage(); }

void UserLoginHandler::DeactiveAlert() {
    toaster.UndoInvokeAlertPanel();
    if (GameConfig::justLoggedOut) {
        OldUser.Invoke();
    }
    if (rootDeviceFounded) {
        Application::Quit();
    }
}

void UserLoginHandler::PopUpPanel(GameObject* panel) {
    if (GameConfig::isLoggedIn) {
        if (panel != nullptr) {
            panel->SetActive(true);
        }
        return;
    }
    toaster.InvokeAlertPanelWithMessage("You must login first to continue...");
}

}  // namespace citydrive
