#include "account/UserLoginHandler.h"

namespace citydrive {

void UserLoginHandler::ChangeTextViewType() {
    // passInputField keeps its mask: it is not one of the switched fields.
    if (isPassView) {
        SetPasswordFieldsType(false, false);
        PassStandardView.Invoke();
        isPassView = false;
    } else {
        SetPasswordFieldsType(true, false);
        PassEncryptView.Invoke();
        isPassView = true;
    }
}

}  // namespace citydrive
