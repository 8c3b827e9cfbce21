#include "platform/physics/PhysicsService.h"

#include <memory>
#include <stdexcept>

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
    PhysicsWorld& world = service->world;
    engine.AddFixedStepHook([&engine, &world] {
        world.Step(engine.fixedDeltaTime());
        const auto events = world.CollectTriggerEvents();
        for (const auto& event : events) {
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
