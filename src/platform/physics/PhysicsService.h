#pragma once

namespace citydrive {

class Engine;
class PhysicsWorld;

// Gives the engine a physics world, stepped after each fixed step's
// FixedUpdate pass with its trigger callbacks delivered right after. The
// world lives as long as the engine, past its last object.
void ConnectPhysics(Engine& engine);

// The world of the current engine; a logic error when none was connected.
PhysicsWorld& CurrentPhysics();

}  // namespace citydrive
