#pragma once
#include <functional>
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace citydrive::scenes {

// Small builders for the screens of the scenes. Every control gets a unique,
// readable object name: tests and the autopilot find controls by it.
GameObject& Panel(const std::string& name, GameObject* parent, bool active = true);
Text& Label(const std::string& name, GameObject* parent, const std::string& text = "");
Button& MakeButton(const std::string& name, GameObject* parent, std::function<void()> onClick = {});
InputField& Field(const std::string& name, GameObject* parent,
                  InputField::ContentType type = InputField::ContentType::Standard);
Image& Picture(const std::string& name, GameObject* parent, const std::string& sprite = "");

}  // namespace citydrive::scenes
