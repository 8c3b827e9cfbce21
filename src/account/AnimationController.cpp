/*
 * Forwards the toast animation's event to the current account controller, if one exists.
 */
#include "account/AnimationController.h"

#include "account/UserLoginHandler.h"

namespace citydrive {

void AnimationController::DeactivateToaster() {
    if (UserLoginHandler* handler = UserLoginHandler::Instance.get()) {
        handler->DeactiveToaster();
    }
}

}  // namespace citydrive
