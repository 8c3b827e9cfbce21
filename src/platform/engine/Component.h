#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/engine/Handle.h"
#include "platform/engine/PassList.h"
#include "platform/engine/ReferenceMap.h"
#include "platform/engine/Routine.h"

namespace citydrive {

class GameObject;
class Transform;
class Collider;
class Engine;

using RoutineId = std::uint64_t;

// One address for each component type: the type a component was made as.
template <class T>
inline constexpr char kComponentTypeKey = 0;

// Base of every behaviour on a scene object. The engine calls the lifecycle
// hooks in this order: Awake (when created in an active object), OnEnable,
// Start (before its first update), Update / FixedUpdate / trigger callbacks,
// OnDisable, OnDestroy.
class Component : public std::enable_shared_from_this<Component> {
  public:
    Component() = default;
    Component(const Component&);  // copies settings, never lifecycle state
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const { return enableDelivered_ && !destroyed_; }
    bool IsDestroyed() const { return destroyed_; }
    // The number the engine gave the component as it was added to an
    // object, in the order of adding; 0 before that.
    std::uint64_t creationOrder() const { return order_; }

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    // After Instantiate: points references into the copied subtree at the
    // copies, as a person copying a prefab would expect.
    virtual void RemapReferences(const ReferenceMap& /*map*/) {}

    // Delayed calls, registered under the method's name so that cancelling
    // one method leaves the others alone. Use CITYDRIVE_INVOKE(Method, s).
    void Invoke(std::string method, double seconds, std::function<void()> call);
    void CancelInvoke(std::string_view method);
    void CancelInvoke();
    bool IsInvoking(std::string_view method) const;

    // Runs the routine up to its first wait; later steps run in the frame's
    // routine pass.
    RoutineId StartCoroutine(Routine routine);
    void StopCoroutine(RoutineId id);
    void StopAllCoroutines();

    // This component as a T, or nullptr. A final type is told by the type
    // the component was made as, which costs a comparison instead of a cast.
    template <class T>
    T* As() {
        if constexpr (std::is_final_v<T>) {
            return typeKey_ == &kComponentTypeKey<std::remove_cv_t<T>> ? static_cast<T*>(this)
                                                                       : nullptr;
        } else {
            return dynamic_cast<T*>(this);
        }
    }

    template <class T>
    Handle<T> handle() {
        return Handle<T>(std::static_pointer_cast<T>(shared_from_this()));
    }

    // The update passes whose callback type T overrides, one bit a pass. A
    // callback that cannot be seen from here (not public) counts as overridden.
    template <class T>
    static constexpr std::uint8_t UpdateCallbacksOf() {
        using Inherited = void (Component::*)();
        std::uint8_t out = 0;
        if constexpr (!requires {
                          requires std::is_same_v<decltype(&T::FixedUpdate), Inherited>;
                      }) {
            out |= 1u << kFixedUpdatePass;
        }
        if constexpr (!requires { requires std::is_same_v<decltype(&T::Update), Inherited>; }) {
            out |= 1u << kUpdatePass;
        }
        if constexpr (!requires { requires std::is_same_v<decltype(&T::LateUpdate), Inherited>; }) {
            out |= 1u << kLateUpdatePass;
        }
        return out;
    }

  private:
    friend class GameObject;
    friend class Engine;
    friend class PassList;

    GameObject* owner_ = nullptr;
    // Makes a copy of the component; null for a type that cannot be copied.
    std::shared_ptr<Component> (*cloner_)(const Component&) = nullptr;
    // The kComponentTypeKey of the type it was made as; a copy keeps it.
    const void* typeKey_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enableDelivered_ = false;
    bool started_ = false;
    bool destroyRequested_ = false;
    bool destroyed_ = false;
    // Creation number: the order of every pass.
    std::uint64_t order_ = 0;
    // Which update callbacks the type has (unknown: all) and which pass
    // lists hold the component now.
    std::uint8_t updateCallbacks_ = 0xff;
    std::uint8_t inPasses_ = 0;
};

}  // namespace citydrive

// Registers a delayed call of a method of this component under its own name.
#define CITYDRIVE_INVOKE(Method, seconds) Invoke(#Method, (seconds), [this] { Method(); })
