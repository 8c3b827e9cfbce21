/*
 * Defines the node that scene trees are made of, together with the templates that add and look up
 * components by type. AddComponent notes what it needs of the concrete type while it still has it,
 * then hands the component to Attach; the lookups later recover the type through Component::As and
 * pass over components marked destroyed. Child searches go down through the transform's children,
 * parent searches climb through its parent. Objects are owned through shared_ptr, which handle()
 * relies on.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/BlockPool.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Transform.h"

namespace citydrive {

class Scene;

// An entity of a scene: name, tag, active flag, transform and components.
class GameObject : public std::enable_shared_from_this<GameObject> {
  public:
    // Creates an object under `parent`, or as a root of the scene being
    // built (or the active scene when none is being built).
    static GameObject& Create(std::string name, GameObject* parent = nullptr);

    // Finds an active object by name, or by tag, across every loaded scene.
    static GameObject* Find(std::string_view name);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

    // Made only by Create: the key cannot be named outside.
    class CreateKey {
        // The private constructor lets GameObject alone make a key, while GameObject's own
        // constructor can stay public, as std::allocate_shared needs. Being explicit, it also
        // refuses a bare {} in the key's place.
        friend class GameObject;
        explicit CreateKey() = default;
    };
    GameObject(CreateKey, std::string name);
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    std::uint64_t id() const { return id_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene* scene() const { return scene_; }
    bool IsDestroyed() const { return destroyed_; }
    Handle<GameObject> handle() { return Handle<GameObject>(shared_from_this()); }

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
        auto component = std::allocate_shared<T>(PoolAllocator<T>{}, std::forward<Args>(args)...);
        // These fields must be filled before Attach, which may enable the component at once, and
        // while T is still known: from there on it is held as a plain Component.
        component->updateCallbacks_ = Component::UpdateCallbacksOf<T>();
        component->typeKey_ = &kComponentTypeKey<T>;
        // A type without a copy constructor leaves cloner_ null, and CloneComponent then returns
        // nullptr. The downcast holds because the function is stored on a component created as
        // this very T.
        if constexpr (std::is_copy_constructible_v<T>) {
            component->cloner_ = [](const Component& original) -> std::shared_ptr<Component> {
                return std::allocate_shared<T>(PoolAllocator<T>{}, static_cast<const T&>(original));
            };
        }
        T& ref = *component;
        Attach(component);
        return ref;
    }

    // Gives the first match in list order, or nullptr. The object's active flag is not looked at,
    // so this also works on inactive objects.
    template <class T>
    T* GetComponent() const {
        for (const auto& component : components_) {
            if (auto* found = component->As<T>(); found && !component->destroyed_) {
                return found;
            }
        }
        return nullptr;
    }

    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& component : components_) {
            if (auto* found = component->As<T>(); found && !component->destroyed_) {
                out.push_back(found);
            }
        }
        return out;
    }

    // Searches this object and its descendants, depth first; inactive ones
    // only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        // Ancestors above the starting object count too: under an inactive parent the search gives
        // nullptr even if this object's own flag is on.
        if (!includeInactive && !activeInHierarchy()) {
            return nullptr;
        }
        if (T* own = GetComponent<T>()) {
            return own;
        }
        for (const auto& child : transform_.children_) {
            if (T* found = child->GetComponentInChildren<T>(includeInactive)) {
                return found;
            }
        }
        return nullptr;
    }

    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren(out, includeInactive);
        return out;
    }

    // Starts with this object itself, then climbs to the root; inactive objects are searched as
    // well.
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* at = this; at != nullptr;
             at = at->transform_.parent() ? &at->transform_.parent()->gameObject() : nullptr) {
            if (T* found = at->GetComponent<T>()) {
                return found;
            }
        }
        return nullptr;
    }

    // Most objects hold a component or two: the list comes from pooled blocks.
    using ComponentList =
        std::vector<std::shared_ptr<Component>, PoolAllocator<std::shared_ptr<Component>>>;
    const ComponentList& components() const { return components_; }

    // Adds a copy of `original` (a component of another object); nullptr when
    // the component's type cannot be copied.
    Component* CloneComponent(const Component& original);

  private:
    friend class Engine;
    friend class Transform;
    friend class Scene;

    void Attach(const std::shared_ptr<Component>& component);
    void SetSceneRecursive(Scene* scene);

    // Appends to one list shared by the whole recursion, parents ahead of their children.
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) {
            return;
        }
        for (T* found : GetComponents<T>()) {
            out.push_back(found);
        }
        for (const auto& child : transform_.children_) {
            child->CollectInChildren(out, includeInactive);
        }
    }

    std::string name_;
    std::string tag_ = "Untagged";
    std::uint64_t id_;
    // This object's own flag; an inactive ancestor still switches the object off.
    bool activeSelf_ = true;
    bool destroyRequested_ = false;
    bool destroyed_ = false;
    bool surviveLoads_ = false;
    friend class ReferenceMap;
    Scene* scene_ = nullptr;
    Transform transform_;
    // Declared last, so it is released first, while the transform and name still exist. The
    // engine's registry shares these components, so dropping the list need not free them.
    ComponentList components_;
};

}  // namespace citydrive
