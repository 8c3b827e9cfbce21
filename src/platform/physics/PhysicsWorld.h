#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/physics/Bounds.h"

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
    // Works out the trigger events of the step that just ran: Enter and
    // Stay in the order of the pairs' collider ids, then Exit. The list is
    // the world's own, reused by the next step, so a step in the steady
    // state allocates nothing.
    const std::vector<TriggerEvent>& CollectTriggerEvents();
    static void Deliver(const TriggerEvent& event);

    std::size_t colliderCount() const { return colliders_.size(); }

  private:
    using PairKey = std::pair<std::uint64_t, std::uint64_t>;
    struct Entry {
        Collider* collider = nullptr;
        Rigidbody* body = nullptr;
        Bounds bounds;
    };
    // A grid cell a volume's bounds reach into.
    struct GridCell {
        std::int64_t cell;
        std::uint32_t entry;
    };
    struct Contact {
        PairKey key;
        Collider* first;
        Collider* second;
    };
    struct Pair {
        PairKey key;
        std::weak_ptr<Component> a;
        std::weak_ptr<Component> b;
    };

    // Up to this many body-volume tests in a group, all are made; beyond, a
    // grid narrows them down.
    static constexpr std::size_t kDirectPairLimit = 2048;

    void FindContacts();
    // Tests each of `movers` (entries with a body) against each of `others`.
    void Meet(const std::vector<std::uint32_t>& movers, const std::vector<std::uint32_t>& others);
    // Notes the pair if it touches and reports (a trigger among them, not
    // one body).
    void TestPair(std::uint32_t moverIndex, std::uint32_t otherIndex);

    std::vector<Collider*> colliders_;
    std::vector<Rigidbody*> bodies_;
    // Touching pairs, by key.
    std::vector<Pair> touching_;
    std::uint64_t lastColliderId_ = 0;
    // Scratch of the trigger step, kept for its capacity.
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> volumes_;  // every entry, by index
    std::vector<std::uint32_t> triggers_;
    std::vector<std::uint32_t> triggerMovers_;
    std::vector<std::uint32_t> solidMovers_;
    std::vector<GridCell> cells_;
    std::vector<Contact> contacts_;
    std::vector<Pair> nextTouching_;
    std::vector<TriggerEvent> events_;
    std::vector<TriggerEvent> exits_;
    friend class Collider;
};

}  // namespace citydrive
