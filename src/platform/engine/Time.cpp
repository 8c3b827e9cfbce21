/*
 * Forwards game-time calls to whichever Engine is current and narrows the readings to float or
 * long; it keeps no state of its own.
 */
#include "platform/engine/Time.h"

#include "platform/engine/Engine.h"

namespace citydrive {

float Time::deltaTime() { return static_cast<float>(Engine::Current().deltaTime()); }
float Time::unscaledDeltaTime() {
    return static_cast<float>(Engine::Current().unscaledDeltaTime());
}
float Time::fixedDeltaTime() { return static_cast<float>(Engine::Current().fixedDeltaTime()); }
// A float holds about seven digits: from 131072 seconds on, neighbouring values lie 1/64 s apart,
// about one 60 Hz frame.
float Time::time() { return static_cast<float>(Engine::Current().time()); }
float Time::unscaledTime() { return static_cast<float>(Engine::Current().unscaledTime()); }
float Time::timeScale() { return static_cast<float>(Engine::Current().timeScale()); }
void Time::SetTimeScale(float scale) { Engine::Current().SetTimeScale(scale); }
long Time::frameCount() { return static_cast<long>(Engine::Current().frameCount()); }

}  // namespace citydrive
