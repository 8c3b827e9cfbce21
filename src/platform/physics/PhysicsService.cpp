#include "platform/physics/PhysicsService.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/physics/PhysicsWorld.h"

namespace citydrive {

namespace {

// The connected world and the engine it belongs to. The engine owns the
// service, so the pointer is cleared when the engine is gone and a later
// engine at the same address never finds a freed world.
struct PhysicsService {
    explicit PhysicsService(Engine& owner) : engine(&owner) {}
    PhysicsService(const PhysicsService&) = delete;
    PhysicsService& operator=(const PhysicsService&) = delete;
    ~PhysicsService();

    Engine* engine;
    PhysicsWorld world;
    // The step's events, kept for the list's capacity.
    std::vector<PhysicsWorld::TriggerEvent> delivering;
};

PhysicsService* connected = nullptr;

PhysicsService::~PhysicsService() {
    if (connected == this) {
        connected = nullptr;
    }
}

}  // namespace

void ConnectPhysics(Engine& engine) {
    auto service = std::make_shared<PhysicsService>(engine);
    connected = service.get();
    PhysicsService& kept = *service;
    engine.AddFixedStepHook([&engine, &kept] {
        kept.world.Step(engine.fixedDeltaTime());
        kept.world.CollectTriggerEvents(kept.delivering);
        for (const auto& event : kept.delivering) {
            PhysicsWorld::Deliver(event);
        }
    });
    engine.KeepService(std::move(service));
}

PhysicsWorld& CurrentPhysics() {
    if (connected == nullptr || connected->engine != Engine::TryCurrent()) {
        throw std::logic_error("no physics world is connected to the current engine");
    }
    return connected->world;
}

}  // namespace citydrive
