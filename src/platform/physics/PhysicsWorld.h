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
    // Works out the trigger events of the step that just ran into `events`:
    // Enter and Stay in the order of the pairs' collider ids, then Exit. The
    // caller keeps the list for the next step, so a step in the steady state
    // allocates nothing and the list is not copied for delivery.
    void CollectTriggerEvents(std::vector<TriggerEvent>& events);
    static void Deliver(const TriggerEvent& event);

    std::size_t colliderCount() const { return colliders_.size() - colliderHoles_; }

  private:
    using PairKey = std::pair<std::uint64_t, std::uint64_t>;
    struct Entry {
        Collider* collider = nullptr;
        Rigidbody* body = nullptr;
        const Bounds* bounds = nullptr;
    };
    // A volume in the sweep: its box's left edge, its entry and whether it
    // is a trigger (two solid volumes never make a pair).
    struct SweepItem {
        float left;
        std::uint32_t entry;
        bool trigger;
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

    // The touching pairs of this step, sorted by key: pairs of volumes
    // whose boxes meet, with a trigger among them and a body that moves one
    // and not the other.
    void FindContacts();

    // The collider and body lists, each member knowing its place.
    template <class T>
    static bool IsIn(const std::vector<T*>& list, const T& item);
    template <class T>
    static void Join(std::vector<T*>& list, std::size_t& holes, T& item);
    template <class T>
    static void Leave(std::vector<T*>& list, std::size_t& holes, T& item);
    template <class T>
    static void Close(std::vector<T*>& list, std::size_t& holes);

    // In the order of their boxes' left edges at the last step; nullptr
    // where a member left since.
    std::vector<Collider*> colliders_;
    std::vector<Rigidbody*> bodies_;
    std::size_t colliderHoles_ = 0;
    std::size_t bodyHoles_ = 0;
    // Touching pairs, by key.
    std::vector<Pair> touching_;
    std::uint64_t lastColliderId_ = 0;
    // Scratch of the trigger step, kept for its capacity.
    std::vector<Entry> entries_;
    std::vector<SweepItem> sweep_;
    std::vector<Contact> contacts_;
    std::vector<Pair> nextTouching_;
    std::vector<TriggerEvent> exits_;
    friend class Collider;
};

}  // namespace citydrive
