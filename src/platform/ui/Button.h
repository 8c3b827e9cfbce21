#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/EventHook.h"

namespace citydrive {

// A control the player presses. The scene sets its click listeners.
class Button final : public Component {
  public:
    EventHook<> onClick;
    bool interactable = true;

    // Presses it as a player would: only a visible, interactable button
    // reacts. Returns whether the click was delivered.
    bool Click();
};

}  // namespace citydrive
