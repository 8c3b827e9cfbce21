/*
 * Sets up the account screens when they are enabled and handles the toast, the alert and panels
 * that need a login. OnEnable publishes the controller through Instance, checks the device, and
 * only then resends kept scores and looks for a remembered login.
 */
#include "account/UserLoginHandler.h"

#include "backend/ScoreOutbox.h"
#include "backend/ScoreRequest.h"
#include "core/GameConfig.h"
#include "platform/base/Log.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/StaticReset.h"
#include "platform/sdk/Application.h"
#include "platform/sdk/DeviceIntegrity.h"
#include "platform/ui/InputField.h"

namespace citydrive {

bool UserLoginHandler::rootDeviceFounded = false;

namespace {
// A static outlives the component, so its reset is registered separately.
const StaticReset resetUserLoginHandler{[] { UserLoginHandler::rootDeviceFounded = false; }};
}  // namespace

UserLoginHandler::UserLoginHandler() : basePath(GameConfig::baseUrl) {}

void UserLoginHandler::OnEnable() {
    Instance.Enabled(*this);
    // Instance is already set, so on a rooted device other components still reach this controller,
    // but no login or score call starts from here.
    GameConfig::isDeviceRooted = DeviceIntegrity::IsDeviceRooted();
    if (GameConfig::isDeviceRooted) {
        Log().warn("account screens: the device failed the integrity check");
        return;
    }
    // Points a failed post left behind go out before anything else.
    ScoreRequest::ResendKept(this);
    CheckForLoginAlready();
    PassEncryptView.Invoke();
    // isPassView stays as it was, so the show/hide control may need two
    // presses after this to show plain text.
    SetPasswordFieldsType(true, true);
}

void UserLoginHandler::SetPasswordFieldsType(bool masked, bool includePassInputField) {
    const auto type =
        masked ? InputField::ContentType::Password : InputField::ContentType::Standard;
    for (const Handle<InputField>& field : inputFields) {
        if (InputField* f = field.get()) {
            f->contentType = type;
            // A changed content type shows only after the label is rebuilt.
            f->ForceLabelUpdate();
        }
    }
    if (includePassInputField) {
        if (InputField* f = passInputField.get()) {
            f->contentType = type;
            f->ForceLabelUpdate();
        }
    }
}

void UserLoginHandler::DeactiveToaster() { toaster.ClearToastMessage(); }

// What closing the alert leads to depends on the flags: OldUser fires after a logout, and the
// application quits once rootDeviceFounded is set. Both can happen in one call.
void UserLoginHandler::DeactiveAlert() {
    toaster.UndoInvokeAlertPanel();
    if (GameConfig::justLoggedOut) {
        OldUser.Invoke();
    }
    if (rootDeviceFounded) {
        Application::Quit();
    }
}

// A logged-in player never gets the alert, even when panel is null.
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
