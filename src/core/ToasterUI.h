#pragma once
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Text.h"

namespace citydrive {

// The menu scene's toast and modal alert. The scene fills the references;
// a reference the scene left empty makes its operation do nothing.
struct ToasterUI {
    Handle<GameObject> toastObj;
    Handle<Text> toastMsg;
    Handle<GameObject> alertPanel;
    Handle<Text> alertPanelText;

    void ToastMessage(const std::string& msg);
    void ClearToastMessage();
    void InvokeAlertPanelWithMessage(const std::string& msg);
    void UndoInvokeAlertPanel();
};

}  // namespace citydrive
