#pragma once

namespace citydrive {

// Game time as components read it. Inside FixedUpdate, deltaTime is the
// fixed step.
class Time {
  public:
    static float deltaTime();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();
    static float time();
    static float unscaledTime();
    static float timeScale();
    static void SetTimeScale(float scale);
    static long frameCount();
};

}  // namespace citydrive
