/*
 * Passes a component's enabling, delayed calls and coroutines on to the current Engine and its
 * scheduler. The component hands itself over with each scheduler request, which ties the request
 * to it. Enabling is the one part decided here, from the owner's state and what was already
 * delivered.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace citydrive {

// A copy is a new object: it shares neither the original's owner nor its
// weak self-reference, only its settings.
// NOLINTNEXTLINE(bugprone-copy-constructor-init)
Component::Component(const Component& other)
    : std::enable_shared_from_this<Component>(),
      cloner_(other.cloner_),
      typeKey_(other.typeKey_),
      enabled_(other.enabled_),
      updateCallbacks_(other.updateCallbacks_) {}

// Needs an owner: the pointer is null until the component is added to an object.
Transform& Component::transform() const { return owner_->transform(); }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    // Without a live owner only the flag changes; EnableComponent reads it when activation is
    // delivered.
    if (owner_ == nullptr || destroyed_) {
        return;
    }
    Engine& engine = Engine::Current();
    if (enabled) {
        // While activation is deferred, as in Instantiate, OnEnable must wait until references are
        // remapped; the delivery that follows picks up the flag.
        if (owner_->activeInHierarchy() && engine.deferDepth_ == 0) {
            engine.EnableComponent(*this);
        }
    } else if (enableDelivered_) {
        // Checked so that OnDisable only follows a delivered OnEnable.
        engine.DisableComponent(*this);
    }
}

void Component::Invoke(std::string method, double seconds, std::function<void()> call) {
    Engine& engine = Engine::Current();
    // The scheduler takes a due time, not a delay: 2 seconds asked for at time 10 is due at 12.
    engine.scheduler().Invoke(*this, std::move(method), engine.time() + seconds, std::move(call));
}

void Component::CancelInvoke(std::string_view method) {
    Engine::Current().scheduler().CancelInvoke(*this, method);
}

// No name given means the calls of every method.
void Component::CancelInvoke() { Engine::Current().scheduler().CancelInvoke(*this, std::nullopt); }

bool Component::IsInvoking(std::string_view method) const {
    return Engine::Current().scheduler().IsInvoking(*this, method);
}

RoutineId Component::StartCoroutine(Routine routine) {
    return Engine::Current().scheduler().Start(*this, std::move(routine));
}

void Component::StopCoroutine(RoutineId id) { Engine::Current().scheduler().Stop(*this, id); }

void Component::StopAllCoroutines() { Engine::Current().scheduler().Stop(*this, std::nullopt); }

}  // namespace citydrive
