#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace citydrive {

namespace {
constexpr float kCellSize = 16.0f;

std::int64_t CellKey(int x, int z) {
    return (static_cast<std::int64_t>(x) << 32) ^ static_cast<std::uint32_t>(z);
}

// The floor of v / kCellSize without a call into the maths library, which
// took a good part of the grid's time.
int CellOf(float v) {
    const float q = v / kCellSize;
    const int truncated = static_cast<int>(q);
    return q < static_cast<float>(truncated) ? truncated - 1 : truncated;
}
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
        const Transform::ParentPose up = t.parentPose();
        t.TranslateIn(up, body->velocity * step);
        if (body->angularVelocityY != 0) {
            Vector3 angles = t.EulerAnglesIn(up);
            angles.y += body->angularVelocityY * step;
            t.SetEulerAnglesIn(up, angles);
        }
    }
}

namespace {
// Calls `visit` with each grid cell the bounds reach into.
template <class Visit>
void ForEachCell(const Bounds& b, Visit&& visit) {
    const int x1 = CellOf(b.max.x);
    const int z0 = CellOf(b.min.z);
    const int z1 = CellOf(b.max.z);
    for (int x = CellOf(b.min.x); x <= x1; ++x) {
        for (int z = z0; z <= z1; ++z) {
            visit(CellKey(x, z));
        }
    }
}
}  // namespace

void PhysicsWorld::TestPair(std::uint32_t moverIndex, std::uint32_t otherIndex) {
    const Entry& mover = entries_[moverIndex];
    const Entry& other = entries_[otherIndex];
    // Most pairs lie apart: the boxes, kept in the entries, are looked at
    // before the colliders themselves.
    if (!mover.bounds.Intersects(other.bounds)) {
        return;
    }
    if (moverIndex == otherIndex || other.body == mover.body) {
        return;
    }
    if (!mover.collider->isTrigger && !other.collider->isTrigger) {
        return;
    }
    const std::uint64_t ia = mover.collider->colliderId();
    const std::uint64_t ib = other.collider->colliderId();
    if (ia < ib) {
        contacts_.push_back({{ia, ib}, mover.collider, other.collider});
    } else {
        contacts_.push_back({{ib, ia}, other.collider, mover.collider});
    }
}

void PhysicsWorld::Meet(const std::vector<std::uint32_t>& movers,
                        const std::vector<std::uint32_t>& others) {
    // With few tests, each mover is tested against each other volume; with
    // many, the smaller side goes into grid cells and the larger looks there.
    if (movers.empty()) {
        return;
    }
    if (movers.size() * others.size() <= kDirectPairLimit) {
        for (std::uint32_t j : others) {
            for (std::uint32_t i : movers) {
                TestPair(i, j);
            }
        }
        return;
    }
    auto viaGrid = [this](const auto& inGrid, const auto& looking, bool moversInGrid) {
        cells_.clear();
        for (std::uint32_t i : inGrid) {
            ForEachCell(entries_[i].bounds, [&](std::int64_t cell) {
                cells_.push_back({cell, i});
            });
        }
        std::sort(cells_.begin(), cells_.end(),
                  [](const GridCell& a, const GridCell& b) { return a.cell < b.cell; });
        for (std::uint32_t j : looking) {
            ForEachCell(entries_[j].bounds, [&](std::int64_t cell) {
                auto it =
                    std::lower_bound(cells_.begin(), cells_.end(), cell,
                                     [](const GridCell& m, std::int64_t c) { return m.cell < c; });
                for (; it != cells_.end() && it->cell == cell; ++it) {
                    if (moversInGrid) {
                        TestPair(it->entry, j);
                    } else {
                        TestPair(j, it->entry);
                    }
                }
            });
        }
    };
    if (movers.size() <= others.size()) {
        viaGrid(movers, others, true);
    } else {
        viaGrid(others, movers, false);
    }
}

void PhysicsWorld::FindContacts() {
    entries_.clear();
    contacts_.clear();
    for (Collider* collider : colliders_) {
        if (collider->isActiveAndEnabled()) {
            entries_.push_back({collider, collider->attachedRigidbody(), collider->WorldBounds()});
        }
    }
    // A pair needs a moving body and a trigger. Moving triggers meet every
    // volume; other moving bodies meet only the triggers, which in a street
    // full of traffic are few.
    volumes_.clear();
    triggers_.clear();
    triggerMovers_.clear();
    solidMovers_.clear();
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        volumes_.push_back(i);
        if (entry.collider->isTrigger) {
            triggers_.push_back(i);
        }
        if (entry.body != nullptr) {
            (entry.collider->isTrigger ? triggerMovers_ : solidMovers_).push_back(i);
        }
    }
    Meet(triggerMovers_, volumes_);
    Meet(solidMovers_, triggers_);
    // A pair met in several cells, or from both sides, counts once.
    std::sort(contacts_.begin(), contacts_.end(),
              [](const Contact& a, const Contact& b) { return a.key < b.key; });
    contacts_.erase(std::unique(contacts_.begin(), contacts_.end(),
                                [](const Contact& a, const Contact& b) { return a.key == b.key; }),
                    contacts_.end());
}

const std::vector<PhysicsWorld::TriggerEvent>& PhysicsWorld::CollectTriggerEvents() {
    FindContacts();
    events_.clear();
    exits_.clear();
    nextTouching_.clear();
    auto ended = [this](const Pair& pair) {
        // A collider that was disabled or destroyed leaves its pairs silently.
        auto a = pair.a.lock();
        auto b = pair.b.lock();
        if (a && b && a->isActiveAndEnabled() && b->isActiveAndEnabled()) {
            exits_.push_back({Phase::Exit, pair.a, pair.b});
        }
    };
    // Both lists are sorted by key: one walk finds what began, went on and ended.
    auto was = touching_.begin();
    for (const Contact& contact : contacts_) {
        for (; was != touching_.end() && was->key < contact.key; ++was) {
            ended(*was);
        }
        if (was != touching_.end() && was->key == contact.key) {
            nextTouching_.push_back(std::move(*was));
            ++was;
            events_.push_back({Phase::Stay, nextTouching_.back().a, nextTouching_.back().b});
        } else {
            nextTouching_.push_back(
                {contact.key, contact.first->weak_from_this(), contact.second->weak_from_this()});
            events_.push_back({Phase::Enter, nextTouching_.back().a, nextTouching_.back().b});
        }
    }
    for (; was != touching_.end(); ++was) {
        ended(*was);
    }
    for (auto& exit : exits_) {
        events_.push_back(std::move(exit));
    }
    touching_.swap(nextTouching_);
    return events_;
}

namespace {
void Notify(PhysicsWorld::Phase phase, Collider& self, Collider& other) {
    GameObject* receivers[2] = {&self.gameObject(), nullptr};
    if (Rigidbody* body = self.attachedRigidbody();
        body != nullptr && &body->gameObject() != receivers[0]) {
        receivers[1] = &body->gameObject();
    }
    for (GameObject* receiver : receivers) {
        if (receiver == nullptr) {
            continue;
        }
        // careful: a callback may add components, which moves the list; those
        // are not called. None leaves it before the end of the frame.
        const std::size_t count = receiver->components().size();
        for (std::size_t i = 0; i < count; ++i) {
            Component* component = receiver->components()[i].get();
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
