#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace citydrive {

// A member keeps its place in its list, so taking it out or asking whether
// it is in costs no search. The place is right for every member; one that is
// not in the list cannot be found at a place it was once given.
template <class T>
bool PhysicsWorld::IsIn(const std::vector<T*>& list, const T& item) {
    return item.worldSlot_ < list.size() && list[item.worldSlot_] == &item;
}

// Holes are closed here too once they outnumber the members, so that a
// list toggled while no step runs (time stopped) stays small.
template <class T>
void PhysicsWorld::Join(std::vector<T*>& list, std::size_t& holes, T& item) {
    if (!IsIn(list, item)) {
        if (holes > list.size() / 2) {
            Close(list, holes);
        }
        item.worldSlot_ = list.size();
        list.push_back(&item);
    }
}

// Leaves a hole, swept out before the list is next walked: a scene's
// teardown takes members out one after the other.
template <class T>
void PhysicsWorld::Leave(std::vector<T*>& list, std::size_t& holes, T& item) {
    if (IsIn(list, item)) {
        list[item.worldSlot_] = nullptr;
        ++holes;
    }
}

// Closes the holes, the members in the order they had.
template <class T>
void PhysicsWorld::Close(std::vector<T*>& list, std::size_t& holes) {
    if (holes == 0) {
        return;
    }
    std::size_t kept = 0;
    for (T* item : list) {
        if (item != nullptr) {
            item->worldSlot_ = kept;
            list[kept++] = item;
        }
    }
    list.resize(kept);
    holes = 0;
}

void PhysicsWorld::Add(Collider& collider) { Join(colliders_, colliderHoles_, collider); }

void PhysicsWorld::Remove(Collider& collider) { Leave(colliders_, colliderHoles_, collider); }

void PhysicsWorld::Add(Rigidbody& body) { Join(bodies_, bodyHoles_, body); }

void PhysicsWorld::Remove(Rigidbody& body) { Leave(bodies_, bodyHoles_, body); }

void PhysicsWorld::Step(double dt) {
    const auto step = static_cast<float>(dt);
    Close(bodies_, bodyHoles_);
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

void PhysicsWorld::FindContacts() {
    // Sweep and prune along x: the volumes sorted by their left edge, each
    // meets only those that start before its right edge ends. The order of
    // the last step is kept in the collider list, so the sort finds the
    // volumes almost in order and costs about one pass. A box with no left
    // edge (not a number) meets nothing and stays out.
    const std::uint64_t structure = Engine::Current().structureVersion();
    Close(colliders_, colliderHoles_);
    // The scratch lists only grow, and are written in place.
    if (entries_.size() < colliders_.size()) {
        entries_.resize(colliders_.size());
        sweep_.resize(colliders_.size());
    }
    Entry* const entries = entries_.data();
    SweepItem* const sweep = sweep_.data();
    std::uint32_t used = 0;
    std::size_t swept = 0;
    for (Collider* collider : colliders_) {
        if (!collider->isActiveAndEnabled()) {
            continue;
        }
        // Kept by the collider, and nothing moves before the sweep is done.
        const Bounds& bounds = collider->WorldBounds();
        entries[used] = {collider, collider->attachedRigidbody(structure), &bounds};
        if (const float left = bounds.min.x; left == left) {
            sweep[swept++] = {left, used, collider->isTrigger};
        }
        ++used;
    }
    bool reordered = false;
    for (std::size_t k = 1; k < swept; ++k) {
        if (sweep[k - 1].left <= sweep[k].left) {
            continue;
        }
        const SweepItem item = sweep[k];
        std::size_t at = k;
        for (; at > 0 && sweep[at - 1].left > item.left; --at) {
            sweep[at] = sweep[at - 1];
        }
        sweep[at] = item;
        reordered = true;
    }
    if (reordered && swept == colliders_.size()) {
        for (std::size_t k = 0; k < swept; ++k) {
            Collider* collider = entries[sweep[k].entry].collider;
            collider->worldSlot_ = k;
            colliders_[k] = collider;
        }
    }
    contacts_.clear();
    for (std::size_t k = 0; k < swept; ++k) {
        const Entry& a = entries[sweep[k].entry];
        const float right = a.bounds->max.x;
        const bool trigger = sweep[k].trigger;
        for (std::size_t n = k + 1; n < swept && sweep[n].left <= right; ++n) {
            // A pair needs a trigger among the two and a body that moves
            // one of them and not the other.
            if (!trigger && !sweep[n].trigger) {
                continue;
            }
            const Entry& b = entries[sweep[n].entry];
            if (a.body == b.body || !a.bounds->Intersects(*b.bounds)) {
                continue;
            }
            const std::uint64_t ia = a.collider->colliderId();
            const std::uint64_t ib = b.collider->colliderId();
            if (ia < ib) {
                contacts_.push_back({{ia, ib}, a.collider, b.collider});
            } else {
                contacts_.push_back({{ib, ia}, b.collider, a.collider});
            }
        }
    }
    std::sort(contacts_.begin(), contacts_.end(),
              [](const Contact& a, const Contact& b) { return a.key < b.key; });
}

void PhysicsWorld::CollectTriggerEvents(std::vector<TriggerEvent>& events) {
    FindContacts();
    events.clear();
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
            events.push_back({Phase::Stay, nextTouching_.back().a, nextTouching_.back().b});
        } else {
            nextTouching_.push_back(
                {contact.key, contact.first->weak_from_this(), contact.second->weak_from_this()});
            events.push_back({Phase::Enter, nextTouching_.back().a, nextTouching_.back().b});
        }
    }
    for (; was != touching_.end(); ++was) {
        ended(*was);
    }
    for (auto& exit : exits_) {
        events.push_back(std::move(exit));
    }
    touching_.swap(nextTouching_);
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
