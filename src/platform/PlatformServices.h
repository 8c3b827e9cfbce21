#pragma once

namespace citydrive {

class Engine;

// Wires the platform's services into a new engine's frame: the physics
// world stepped in every fixed step, HTTP
// continuations pumped after the updates, the preference store flushed and
// the input's per-frame state cleared at the end of every frame (and once
// more when the engine shuts down).
void ConnectPlatformServices(Engine& engine);

// Whether no HTTP call is in flight: the screen driver's "network idle".
bool NetworkIdle();

}  // namespace citydrive
