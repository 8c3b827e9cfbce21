#pragma once
#include "platform/engine/Engine.h"

namespace citydrive {

// On the simulated clock a frame takes no wall time, so a game-time pause
// would be over before a real backend could answer. Paced, every frame
// (wherever it is run from) first waits up to `maxWaitMs` of wall time while
// an answer is in flight, so that 60 game seconds of waiting stand for at
// least 18 wall seconds at 1/60 s frames.
inline constexpr int kFrameWaitForNetworkMs = 5;
void PaceFramesByNetwork(Engine& engine, int maxWaitMs = kFrameWaitForNetworkMs);

}  // namespace citydrive
