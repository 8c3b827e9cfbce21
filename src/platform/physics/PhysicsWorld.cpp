#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/engine/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace citydrive {

namespace {
constexpr float kCellSize = 16.0f;

std::int64_t CellKey(int x, int z) {
    return (static_cast<std::int64_t>(x) << 32) ^ static_cast<std::uint32_t>(z);
}

int CellOf(float v) { return static_cast<int>(std::floor(v / kCellSize)); }
}  // namespace

void PhysicsWorld::Add(Collider& collider) {
    if (std::find(colliders_.begin(), colliders_.end(), &collider) == colliders_.end()) {
        colliders_.push_back(&collider);
    }
}

void PhysicsWorld::Remove(Collider& collider) { std::erase(colliders_, &collider); }

void PhysicsWorld::Add(Rigidbody& body) {
    if (std::find(bodies_.begin(), bodies_.end(), &body) == bodies_.end()) {
        bodies_.push_back(&body);
    }
}

void PhysicsWorld::Remove(Rigidbody& body) { std::erase(bodies_, &body); }

void PhysicsWorld::Step(double dt) {
    const auto step = static_cast<float>(dt);
    for (Rigidbody* body : bodies_) {
        if (body->isKinematic) {
            body->pendingForce_ = {};
            body->pendingVelocityChange_ = {};
            continue;
        }
        body->velocity += body->pendingForce_ * step + body->pendingVelocityChange_;
        body->pendingForce_ = {};
        body->pendingVelocityChange_ = {};
        // Drag as a damping factor, stable for any drag and step.
        body->velocity *= 1.0f / (1.0f + body->drag * step);
        body->angularVelocityY *= 1.0f / (1.0f + body->angularDrag * step);
        Transform& t = body->transform();
        t.SetPosition(t.position() + body->velocity * step);
        if (body->angularVelocityY != 0) {
            Vector3 angles = t.eulerAngles();
            angles.y += body->angularVelocityY * step;
            t.SetEulerAngles(angles);
        }
    }
}

std::vector<PhysicsWorld::TriggerEvent> PhysicsWorld::CollectTriggerEvents() {
    struct Entry {
        Collider* collider;
        Rigidbody* body;
        Bounds bounds;
    };
    std::vector<Entry> entries;
    entries.reserve(colliders_.size());
    std::unordered_map<std::int64_t, std::vector<std::size_t>> grid;
    for (Collider* collider : colliders_) {
        if (!collider->isActiveAndEnabled()) {
            continue;
        }
        const Bounds b = collider->WorldBounds();
        entries.push_back({collider, collider->attachedRigidbody(), b});
        const std::size_t index = entries.size() - 1;
        for (int x = CellOf(b.min.x); x <= CellOf(b.max.x); ++x) {
            for (int z = CellOf(b.min.z); z <= CellOf(b.max.z); ++z) {
                grid[CellKey(x, z)].push_back(index);
            }
        }
    }

    std::map<std::pair<std::uint64_t, std::uint64_t>, Pair> now;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& mover = entries[i];
        if (mover.body == nullptr) {
            continue;  // two static volumes never report to each other
        }
        const Bounds& b = mover.bounds;
        for (int x = CellOf(b.min.x); x <= CellOf(b.max.x); ++x) {
            for (int z = CellOf(b.min.z); z <= CellOf(b.max.z); ++z) {
                auto cell = grid.find(CellKey(x, z));
                if (cell == grid.end()) {
                    continue;
                }
                for (std::size_t j : cell->second) {
                    const Entry& other = entries[j];
                    if (j == i || other.body == mover.body) {
                        continue;
                    }
                    if (!mover.collider->isTrigger && !other.collider->isTrigger) {
                        continue;
                    }
                    if (!b.Intersects(other.bounds)) {
                        continue;
                    }
                    const std::uint64_t ia = mover.collider->colliderId();
                    const std::uint64_t ib = other.collider->colliderId();
                    const auto key = ia < ib ? std::make_pair(ia, ib) : std::make_pair(ib, ia);
                    if (now.contains(key)) {
                        continue;
                    }
                    Collider* first = ia < ib ? mover.collider : other.collider;
                    Collider* second = ia < ib ? other.collider : mover.collider;
                    now.emplace(key, Pair{first->weak_from_this(), second->weak_from_this()});
                }
            }
        }
    }

    std::vector<TriggerEvent> events;
    for (const auto& [key, pair] : now) {
        events.push_back({touching_.contains(key) ? Phase::Stay : Phase::Enter, pair.a, pair.b});
    }
    for (const auto& [key, pair] : touching_) {
        if (now.contains(key)) {
            continue;
        }
        // A collider that was disabled or destroyed leaves its pairs silently.
        auto a = pair.a.lock();
        auto b = pair.b.lock();
        if (!a || !b || !a->isActiveAndEnabled() || !b->isActiveAndEnabled()) {
            continue;
        }
        events.push_back({Phase::Exit, pair.a, pair.b});
    }
    touching_ = std::move(now);
    return events;
}

namespace {
void Notify(PhysicsWorld::Phase phase, Collider& self, Collider& other) {
    std::vector<GameObject*> receivers{&self.gameObject()};
    if (Rigidbody* body = self.attachedRigidbody(); body != nullptr && &body->gameObject() != receivers[0]) {
        receivers.push_back(&body->gameObject());
    }
    for (GameObject* receiver : receivers) {
        // careful: a callback may add components, so walk a snapshot.
        const auto components = receiver->components();
        for (const auto& component : components) {
            if (!component->isActiveAndEnabled()) {
                continue;
            }
            switch (phase) {
                case PhysicsWorld::Phase::Enter:
                    component->OnTriggerEnter(other);
                    break;
                case PhysicsWorld::Phase::Stay:
                    component->OnTriggerStay(other);
                    break;
                case PhysicsWorld::Phase::Exit:
                    component->OnTriggerExit(other);
                    break;
            }
        }
    }
}
}  // namespace

void PhysicsWorld::Deliver(const TriggerEvent& event) {
    auto a = std::static_pointer_cast<Collider>(event.a.lock());
    auto b = std::static_pointer_cast<Collider>(event.b.lock());
    if (!a || !b || a->IsDestroyed() || b->IsDestroyed()) {
        return;
    }
    Notify(event.phase, *a, *b);
    if (a->IsDestroyed() || b->IsDestroyed()) {
        return;
    }
    Notify(event.phase, *b, *a);
}

}  // namespace citydrive
