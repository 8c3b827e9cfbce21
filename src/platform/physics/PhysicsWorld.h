#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace citydrive {

class Collider;
class Component;
class Rigidbody;

// Bodies and colliders of the loaded scenes. Each fixed step integrates the
// bodies, then works out which trigger pairs began, went on or ended. The
// events are collected during the step and delivered after it, so a
// callback that moves or destroys objects cannot disturb the step.
class PhysicsWorld {
public:
    enum class Phase { Enter, Stay, Exit };
    struct TriggerEvent {
        Phase phase;
        std::weak_ptr<Component> a;
        std::weak_ptr<Component> b;
    };

    void Add(Collider& collider);
    void Remove(Collider& collider);
    void Add(Rigidbody& body);
    void Remove(Rigidbody& body);

    void Step(double dt);
    // Works out the trigger events of the step that just ran.
    std::vector<TriggerEvent> CollectTriggerEvents();
    static void Deliver(const TriggerEvent& event);

    std::size_t colliderCount() const { return colliders_.size(); }

private:
    std::vector<Collider*> colliders_;
    std::vector<Rigidbody*> bodies_;
    struct Pair {
        std::weak_ptr<Component> a;
        std::weak_ptr<Component> b;
    };
    std::map<std::pair<std::uint64_t, std::uint64_t>, Pair> touching_;
    std::uint64_t lastColliderId_ = 0;
    friend class Collider;
};

}  // namespace citydrive
