#pragma once

#include "platform/engine/Engine.h"

namespace citydrive {

// Game time as components read it. Inside FixedUpdate, deltaTime is the
// fixed step. Read by the movers every frame, so in the header.
class Time {
  public:
    static float deltaTime() { return static_cast<float>(Engine::Current().deltaTime()); }
    static float unscaledDeltaTime() {
        return static_cast<float>(Engine::Current().unscaledDeltaTime());
    }
    static float fixedDeltaTime() { return static_cast<float>(Engine::Current().fixedDeltaTime()); }
    static float time() { return static_cast<float>(Engine::Current().time()); }
    static float unscaledTime() { return static_cast<float>(Engine::Current().unscaledTime()); }
    static float timeScale() { return static_cast<float>(Engine::Current().timeScale()); }
    static void SetTimeScale(float scale) { Engine::Current().SetTimeScale(scale); }
    static long frameCount() { return static_cast<long>(Engine::Current().frameCount()); }
};

}  // namespace citydrive
