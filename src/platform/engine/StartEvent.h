#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/EventHook.h"

namespace citydrive {

// Lets a scene run its own wiring when it starts (what a scene's "on start"
// event would call).
class StartEvent final : public Component {
  public:
    EventHook<> onStart;
    void Start() override { onStart.Invoke(); }
};

}  // namespace citydrive
