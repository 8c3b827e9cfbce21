/*
 * Shows and hides a toast and an alert panel by setting their text and switching their objects on
 * or off. Each handle is checked by itself, so a missing text does not stop its panel from
 * opening.
 */
#include "core/ToasterUI.h"

namespace citydrive {

void ToasterUI::ToastMessage(const std::string& msg) {
    if (GameObject* obj = toastObj.get()) {
        obj->SetActive(true);
    }
    if (Text* text = toastMsg.get()) {
        text->text = msg;
    }
}

void ToasterUI::ClearToastMessage() {
    if (Text* text = toastMsg.get()) {
        text->text.clear();
    }
    if (GameObject* obj = toastObj.get()) {
        obj->SetActive(false);
    }
}

void ToasterUI::InvokeAlertPanelWithMessage(const std::string& msg) {
    if (Text* text = alertPanelText.get()) {
        text->text = msg;
    }
    if (GameObject* panel = alertPanel.get()) {
        panel->SetActive(true);
    }
}

// Empties the text as well, so no old message remains in the hidden panel.
void ToasterUI::UndoInvokeAlertPanel() {
    if (Text* text = alertPanelText.get()) {
        text->text.clear();
    }
    if (GameObject* panel = alertPanel.get()) {
        panel->SetActive(false);
    }
}

}  // namespace citydrive
