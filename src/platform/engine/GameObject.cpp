/*
 * Builds scene objects, searches the loaded scenes for them and turns changes of the active flag
 * into calls on the engine. A parent's child list or a scene's root list keeps an object alive,
 * and the searches walk down those same lists. Create hangs the object in the tree, Attach
 * registers its components with the engine, and SetActive has the engine deliver activation or
 * deactivation to the subtree. An engine must therefore exist before objects are made or searched
 * for.
 */
#include "platform/engine/GameObject.h"

#include "platform/base/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"

namespace citydrive {

namespace {
std::uint64_t NextObjectId() {
    static std::uint64_t last = 0;
    return ++last;
}

// Depth first, the object before its children, so the first match in tree order wins. An inactive
// object ends the search of its whole subtree, even where a child's own flag is on.
GameObject* FindIn(const std::shared_ptr<GameObject>& object, std::string_view name) {
    if (!object->activeSelf()) {
        return nullptr;
    }
    if (object->name() == name) {
        return object.get();
    }
    for (int i = 0; i < object->transform().childCount(); ++i) {
        if (GameObject* found =
                FindIn(object->transform().GetChild(i).gameObject().shared_from_this(), name)) {
            return found;
        }
    }
    return nullptr;
}

template <class Visit>
void VisitActive(GameObject& object, Visit& visit) {
    if (!object.activeSelf()) {
        return;
    }
    visit(object);
    for (int i = 0; i < object.transform().childCount(); ++i) {
        VisitActive(object.transform().GetChild(i).gameObject(), visit);
    }
}
}  // namespace

GameObject::GameObject(CreateKey /*key*/, std::string name)
    : name_(std::move(name)), id_(NextObjectId()), transform_(*this) {}

GameObject::~GameObject() = default;

GameObject& GameObject::Create(std::string name, GameObject* parent) {
    Engine& engine = Engine::Current();
    auto object =
        std::allocate_shared<GameObject>(PoolAllocator<GameObject>{}, CreateKey{}, std::move(name));
    // The push into children_ or roots_ is what keeps the object alive: the local pointer goes at
    // the return, and the caller gets just a reference.
    if (parent != nullptr) {
        object->scene_ = parent->scene_;
        object->transform_.parent_ = &parent->transform_;
        parent->transform_.children_.push_back(object);
    } else {
        Scene* scene = engine.building_ != nullptr ? engine.building_ : engine.active_.get();
        object->scene_ = scene;
        scene->roots_.push_back(object);
    }
    return *object;
}

GameObject* GameObject::Find(std::string_view name) {
    const auto slash = name.find('/');
    for (Scene* scene : Engine::Current().loadedScenes()) {
        // careful: a search may run while a builder adds roots; walk a copy.
        const auto roots = scene->roots();
        for (const auto& root : roots) {
            // "Car/Wheel/Left" splits at the first slash: a root named "Car" is looked for and
            // Transform::Find gets "Wheel/Left". A failed path moves on to the next root, which
            // may bear the same name.
            if (slash != std::string_view::npos) {
                if (root->activeSelf() && root->name() == name.substr(0, slash)) {
                    Transform* found = root->transform().Find(name.substr(slash + 1));
                    if (found != nullptr && found->gameObject().activeInHierarchy()) {
                        return &found->gameObject();
                    }
                }
                continue;
            }
            if (GameObject* found = FindIn(root, name)) {
                return found;
            }
        }
    }
    return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    auto all = FindGameObjectsWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    auto visit = [&](GameObject& object) {
        // VisitActive tests the active flag alone, so destroyed objects are left out here.
        if (object.tag_ == tag && !object.destroyed_) {
            out.push_back(&object);
        }
    };
    for (Scene* scene : Engine::Current().loadedScenes()) {
        const auto roots = scene->roots();
        for (const auto& root : roots) {
            VisitActive(*root, visit);
        }
    }
    return out;
}

bool GameObject::activeInHierarchy() const {
    for (const GameObject* at = this; at != nullptr;) {
        if (!at->activeSelf_) {
            return false;
        }
        const Transform* parent = at->transform_.parent_;
        at = parent != nullptr ? &parent->gameObject() : nullptr;
    }
    return true;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active || destroyed_) {
        return;
    }
    // Ancestors count too, so the effective state is compared before and after. Switching on a
    // child of an inactive parent gives false both times: the flag is stored and nothing is
    // delivered.
    const bool was = activeInHierarchy();
    activeSelf_ = active;
    const bool now = activeInHierarchy();
    Engine& engine = Engine::Current();
    if (!was && now) {
        engine.DeliverActivation(*this);
    } else if (was && !now) {
        engine.DeliverDeactivation(*this);
    }
}

void GameObject::Attach(const std::shared_ptr<Component>& component) {
    Engine& engine = Engine::Current();
    component->owner_ = this;
    components_.push_back(component);
    engine.Register(component);
    // While a builder or a copy runs, deferDepth_ is above 0 and enabling is left to
    // DeliverActivation. Otherwise it happens here, before AddComponent returns its reference.
    if (engine.deferDepth_ == 0 && activeInHierarchy()) {
        engine.EnableComponent(*component);
    }
}

Component* GameObject::CloneComponent(const Component& original) {
    if (original.cloner_ == nullptr) {
        Log().warn("Instantiate: a component of \"{}\" cannot be copied and is left out",
                   original.gameObject().name());
        return nullptr;
    }
    std::shared_ptr<Component> copy = original.cloner_(original);
    Component* raw = copy.get();
    Attach(copy);
    return raw;
}

// Each object stores its scene, so a move must rewrite the whole subtree. The scenes' root lists
// are not touched here.
void GameObject::SetSceneRecursive(Scene* scene) {
    scene_ = scene;
    for (const auto& child : transform_.children_) {
        child->SetSceneRecursive(scene);
    }
}

}  // namespace citydrive
