#include "platform/engine/Transform.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace citydrive {

namespace {
// Turns a vector about the vertical axis by `degrees`.
Vector3 Yaw(const Vector3& v, float degrees) {
    if (degrees == 0) {
        return v;  // most objects are not turned; spare the sine
    }
    return Transform::Turned(v, degrees);
}
}  // namespace

Vector3 Transform::Turned(const Vector3& v, float degrees) {
    const float r = degrees * 3.14159265358979f / 180.0f;
    const float c = std::cos(r);
    const float s = std::sin(r);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

ChildList& Transform::SiblingsOf(GameObject& object) {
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
    auto it =
        std::find_if(from.begin(), from.end(), [&](const auto& p) { return p.get() == owner_; });
    std::shared_ptr<GameObject> self = *it;
    from.erase(it);

    parent_ = parent;
    Moved();
    if (Engine* engine = Engine::TryCurrent()) {
        ++engine->structureVersion_;
    }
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

Transform& Transform::GetChild(int index) const {
    return children_.at(static_cast<std::size_t>(index))->transform();
}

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

namespace {
// A local position placed into the world through the pose of its parent.
Vector3 ComposePosition(const Transform::WorldPose& up, const Vector3& localPosition) {
    const Vector3 scaled{localPosition.x * up.scale.x, localPosition.y * up.scale.y,
                         localPosition.z * up.scale.z};
    return up.position + Yaw(scaled, up.eulerAngles.y);
}

// A local pose placed onto the world pose of its parent.
Transform::WorldPose Compose(const Transform::WorldPose& up, const Vector3& localPosition,
                             const Vector3& localEulerAngles, const Vector3& localScale) {
    return {ComposePosition(up, localPosition),
            up.eulerAngles + localEulerAngles,
            {up.scale.x * localScale.x, up.scale.y * localScale.y, up.scale.z * localScale.z}};
}
}  // namespace

void Transform::MarkChildrenStale() {
    for (const auto& child : children_) {
        child->transform_.Moved();
    }
}

const Transform::WorldPose& Transform::ComposePose() const {
    // A stale object's parents may be stale too, never its fresh children:
    // each level is composed onto its parent's, as a walk down from the root
    // would, with the same sums.
    if (parent_ == nullptr) {
        pose_ = {localPosition_, localEulerAngles_, localScale_};
    } else if (const WorldPose& up = parent_->CachedPose(); parent_->posePlain_) {
        // Under a parent neither turned nor scaled the products by one are
        // the factors themselves; the turns are still summed, for their signs.
        pose_ = {up.position + localPosition_, up.eulerAngles + localEulerAngles_, localScale_};
    } else {
        pose_ = Compose(up, localPosition_, localEulerAngles_, localScale_);
    }
    posePlain_ = pose_.eulerAngles.y == 0 && pose_.scale == Vector3{1, 1, 1};
    poseStale_ = false;
    static std::uint64_t lastVersion = 0;
    poseVersion_ = ++lastVersion;
    return pose_;
}

Vector3 Transform::position() const { return CachedPose().position; }

void Transform::SetPosition(const Vector3& world) { SetPositionIn(parentPose(), world); }

void Transform::SetPositionUnder(const WorldPose& up, const Vector3& world) {
    const Vector3 unturned = Yaw(world - up.position, -up.eulerAngles.y);
    const Vector3 scale = up.scale;
    auto divide = [](float v, float s) { return s != 0 ? v / s : 0.0f; };
    SetLocalPosition(
        {divide(unturned.x, scale.x), divide(unturned.y, scale.y), divide(unturned.z, scale.z)});
}

void Transform::Translate(const Vector3& world) { TranslateIn(parentPose(), world); }

// The pose's turn and scale are the parents' summed and multiplied from the
// root down, which is what these were before the pose was kept.
Vector3 Transform::eulerAngles() const { return CachedPose().eulerAngles; }

void Transform::SetEulerAngles(const Vector3& world) { SetEulerAnglesIn(parentPose(), world); }

Vector3 Transform::lossyScale() const { return CachedPose().scale; }

}  // namespace citydrive
