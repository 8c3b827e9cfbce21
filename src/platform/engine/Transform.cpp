#include "platform/engine/Transform.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/base/Log.h"

namespace citydrive {

namespace {
// Turns a vector about the vertical axis by `degrees`.
Vector3 Yaw(const Vector3& v, float degrees) {
    const float r = degrees * 3.14159265358979f / 180.0f;
    const float c = std::cos(r);
    const float s = std::sin(r);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}
}  // namespace

std::vector<std::shared_ptr<GameObject>>& Transform::SiblingsOf(GameObject& object) {
    if (Transform* parent = object.transform().parent()) {
        return parent->children_;
    }
    return object.scene()->roots_;
}

Transform* Transform::parent() const { return parent_; }

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) {
        return;
    }
    for (Transform* at = parent; at != nullptr; at = at->parent_) {
        if (at == this) {
            Log().error("SetParent refused: \"{}\" cannot become a child of its own descendant",
                        owner_->name());
            return;
        }
    }
    const Vector3 world = position();
    const Vector3 worldAngles = eulerAngles();
    const bool wasActive = owner_->activeInHierarchy();

    auto& from = SiblingsOf(*owner_);
    auto it = std::find_if(from.begin(), from.end(), [&](const auto& p) { return p.get() == owner_; });
    std::shared_ptr<GameObject> self = *it;
    from.erase(it);

    parent_ = parent;
    if (parent != nullptr) {
        parent->children_.push_back(self);
        owner_->SetSceneRecursive(parent->owner_->scene());
    } else {
        owner_->scene()->roots_.push_back(self);
    }
    if (worldPositionStays) {
        SetPosition(world);
        SetEulerAngles(worldAngles);
    }

    const bool isActive = owner_->activeInHierarchy();
    if (Engine* engine = Engine::TryCurrent()) {
        if (!wasActive && isActive) {
            engine->DeliverActivation(*owner_);
        } else if (wasActive && !isActive) {
            engine->DeliverDeactivation(*owner_);
        }
    }
}

Transform& Transform::GetChild(int index) const { return children_.at(static_cast<std::size_t>(index))->transform(); }

Transform* Transform::Find(std::string_view path) const {
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (const auto& child : children_) {
        if (child->name() == head) {
            if (slash == std::string_view::npos) {
                return &child->transform();
            }
            if (Transform* found = child->transform().Find(path.substr(slash + 1))) {
                return found;
            }
        }
    }
    return nullptr;
}

int Transform::GetSiblingIndex() const {
    const auto& siblings = SiblingsOf(*owner_);
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == owner_) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

Vector3 Transform::position() const {
    if (parent_ == nullptr) {
        return localPosition;
    }
    const Vector3 scale = parent_->lossyScale();
    const Vector3 scaled{localPosition.x * scale.x, localPosition.y * scale.y, localPosition.z * scale.z};
    return parent_->position() + Yaw(scaled, parent_->eulerAngles().y);
}

void Transform::SetPosition(const Vector3& world) {
    if (parent_ == nullptr) {
        localPosition = world;
        return;
    }
    const Vector3 unturned = Yaw(world - parent_->position(), -parent_->eulerAngles().y);
    const Vector3 scale = parent_->lossyScale();
    auto divide = [](float v, float s) { return s != 0 ? v / s : 0.0f; };
    localPosition = {divide(unturned.x, scale.x), divide(unturned.y, scale.y), divide(unturned.z, scale.z)};
}

Vector3 Transform::eulerAngles() const {
    return parent_ == nullptr ? localEulerAngles : parent_->eulerAngles() + localEulerAngles;
}

void Transform::SetEulerAngles(const Vector3& world) {
    localEulerAngles = parent_ == nullptr ? world : world - parent_->eulerAngles();
}

Vector3 Transform::lossyScale() const {
    if (parent_ == nullptr) {
        return localScale;
    }
    const Vector3 p = parent_->lossyScale();
    return {p.x * localScale.x, p.y * localScale.y, p.z * localScale.z};
}

}  // namespace citydrive
