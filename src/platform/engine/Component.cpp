#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace citydrive {

Component::Component(const Component& other)
    : std::enable_shared_from_this<Component>(), cloner_(other.cloner_), enabled_(other.enabled_) {}

Transform& Component::transform() const { return owner_->transform(); }

bool Component::isActiveAndEnabled() const { return enableDelivered_ && !destroyed_; }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    if (owner_ == nullptr || destroyed_) {
        return;
    }
    Engine& engine = Engine::Current();
    if (enabled) {
        if (owner_->activeInHierarchy() && engine.deferDepth_ == 0) {
            engine.EnableComponent(*this);
        }
    } else if (enableDelivered_) {
        engine.DisableComponent(*this);
    }
}

void Component::Invoke(std::string method, double seconds, std::function<void()> call) {
    Engine& engine = Engine::Current();
    engine.delayedCalls_.push_back(Engine::DelayedCall{weak_from_this(), std::move(method), engine.time() + seconds,
                                                       ++engine.callSequence_, std::move(call)});
}

void Component::CancelInvoke(std::string_view method) {
    for (auto& call : Engine::Current().delayedCalls_) {
        if (call.method == method && call.owner.lock().get() == this) {
            call.cancelled = true;
        }
    }
}

void Component::CancelInvoke() {
    for (auto& call : Engine::Current().delayedCalls_) {
        if (call.owner.lock().get() == this) {
            call.cancelled = true;
        }
    }
}

bool Component::IsInvoking(std::string_view method) const {
    for (const auto& call : Engine::Current().delayedCalls_) {
        if (!call.cancelled && call.method == method && call.owner.lock().get() == this) {
            return true;
        }
    }
    return false;
}

RoutineId Component::StartCoroutine(Routine routine) { return Engine::Current().StartRoutine(*this, std::move(routine)); }

void Component::StopCoroutine(RoutineId id) {
    Engine& engine = Engine::Current();
    for (auto& entry : engine.routines_) {
        if (entry.id == id && entry.ownerRaw == this && entry.handle) {
            if (entry.running) {
                entry.killed = true;
            } else {
                std::exchange(entry.handle, {}).destroy();
            }
        }
    }
}

void Component::StopAllCoroutines() { Engine::Current().KillRoutinesOf(this); }

}  // namespace citydrive
