#pragma once
#include <functional>
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ModalPanel.h"
#include "platform/ui/Text.h"

namespace citydrive {
class UserLoginHandler;
}  // namespace citydrive

namespace citydrive::scenes {

// Small builders for the screens of the scenes. Every control gets a unique,
// readable object name: tests and the autopilot find controls by it.
GameObject& Panel(const std::string& name, GameObject* parent, bool active = true);
Text& Label(const std::string& name, GameObject* parent, const std::string& text = "");
// A button with its caption from the scenes' caption table, when it has one.
Button& MakeButton(const std::string& name, GameObject* parent, std::function<void()> onClick = {});
// The words on a button the table has none for, added as its Text child.
Text& Caption(Button& button, const std::string& caption);
// A field with its placeholder from the scenes' caption table.
InputField& Field(const std::string& name, GameObject* parent,
                  InputField::ContentType type = InputField::ContentType::Standard);
// Makes `panel` a popup with its title and its close button `closeName`
// (Escape presses it), which hides the panel; `wireClose` adds what the
// button does before that.
ModalPanel& Popup(GameObject& panel, const std::string& title, const std::string& closeName,
                  const std::function<void(Button&)>& wireClose = {});
// `button` opens `panel` for a logged-in player; the account controller
// tells any other player to log in first. `opened` runs when it did open.
void OpensPopup(Button& button, UserLoginHandler& account, GameObject& panel,
                std::function<void()> opened = {});
Image& Picture(const std::string& name, GameObject* parent, const std::string& sprite = "");

}  // namespace citydrive::scenes
