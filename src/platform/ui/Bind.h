#pragma once
#include <string>

#include "platform/base/Log.h"
#include "platform/engine/Component.h"
#include "platform/engine/EventHook.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Button.h"

namespace citydrive {

// Wires a hook (a button's click, a component's event hook) to an operation
// of a component. The component is held weakly: once it is destroyed, firing
// the hook logs and does nothing, so a stale scene wire cannot crash.
template <class T, class... Args>
void Bind(EventHook<Args...>& hook, T& target, void (T::*operation)()) {
    const Handle<T> weak = target.template handle<T>();
    const std::string owner = target.gameObject().name();
    hook.AddListener([weak, operation, owner](Args...) {
        if (T* live = weak.get()) {
            (live->*operation)();
            return;
        }
        Log().warn("a control of \"{}\" fired after its target was destroyed", owner);
    });
}

template <class T>
void Bind(Button& button, T& target, void (T::*operation)()) {
    Bind(button.onClick, target, operation);
}

}  // namespace citydrive
