#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace citydrive {
class Button;
}

namespace citydrive::scenes {

// Two buttons the game keeps apart (sound on and off, steering wheel and
// touch) drawn as one toggle: the one whose state is in force is lit. It
// reads the state the buttons set and changes only their tint.
class ToggleLook final : public Component {
  public:
    Handle<Button> soundOn;
    Handle<Button> soundOff;
    Handle<Button> steering;
    Handle<Button> touch;

    void LateUpdate() override;
};

}  // namespace citydrive::scenes
