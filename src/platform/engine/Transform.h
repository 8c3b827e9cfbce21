#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/engine/BlockPool.h"
#include "platform/engine/Math.h"

namespace citydrive {

class GameObject;

// The children of an object, and the roots of a scene: mostly a few, so
// from pooled blocks.
using ChildList =
    std::vector<std::shared_ptr<GameObject>, PoolAllocator<std::shared_ptr<GameObject>>>;

// Place of an object in the hierarchy and in the world. Rotation is kept as
// Euler angles in degrees; positions compose through the parents' turn about
// the vertical axis, which is all a game on a ground plane needs.
class Transform {
  public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return *owner_; }

    Transform* parent() const;
    // Moves the object under `parent` (nullptr: a root of its scene). With
    // worldPositionStays the object keeps its place in the world.
    void SetParent(Transform* parent, bool worldPositionStays = false);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform& GetChild(int index) const;
    // A descendant by name, or by a path of names separated by "/".
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;

    const Vector3& localPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& local) {
        localPosition_ = local;
        Moved();
    }
    const Vector3& localEulerAngles() const { return localEulerAngles_; }
    void SetLocalEulerAngles(const Vector3& local) {
        localEulerAngles_ = local;
        Moved();
    }
    const Vector3& localScale() const { return localScale_; }
    void SetLocalScale(const Vector3& local) {
        localScale_ = local;
        Moved();
    }
    // Position of a UI element relative to its anchor.
    Vector2 anchoredPosition;

    // Position, turn and scale in the world, worked out in one walk up the
    // hierarchy; for callers that need more than one of them.
    struct WorldPose {
        Vector3 position;
        Vector3 eulerAngles;
        Vector3 scale;
    };
    const WorldPose& worldPose() const { return CachedPose(); }
    // Changes whenever the world pose is worked out anew, which happens only
    // after this object or a parent moved: what a caller derived from the
    // pose holds while this stays the same. Read after worldPose().
    std::uint64_t worldPoseVersion() const { return poseVersion_; }

    // Where the parent stands in the world (nothing for a root), for a
    // component that reads and moves its object several times in a row while
    // the parents stay put: one walk up the hierarchy instead of one a call,
    // with the same sums as the calls below without it. It points at the
    // parent's kept pose, so it holds only while the parents stay put.
    struct ParentPose {
        bool root = true;
        // Neither turned nor scaled: placing into it is a plain sum.
        bool plain = true;
        const WorldPose* pose = nullptr;
    };
    // `v` turned about the vertical axis by `degrees`.
    static Vector3 Turned(const Vector3& v, float degrees);

    // These run for every mover every step: the common cases, a root and a
    // parent neither turned nor scaled, stay in the header.
    ParentPose parentPose() const {
        if (parent_ == nullptr) {
            return {};
        }
        const WorldPose& pose = parent_->CachedPose();
        return {false, parent_->posePlain_, &pose};
    }
    Vector3 PositionIn(const ParentPose& up) const {
        if (up.root) {
            return localPosition_;
        }
        const WorldPose& p = *up.pose;
        if (up.plain) {
            return p.position + localPosition_;  // a product by one is the factor itself
        }
        const Vector3 scaled{localPosition_.x * p.scale.x, localPosition_.y * p.scale.y,
                             localPosition_.z * p.scale.z};
        return p.position + (p.eulerAngles.y == 0 ? scaled : Turned(scaled, p.eulerAngles.y));
    }
    void SetPositionIn(const ParentPose& up, const Vector3& world) {
        if (up.root) {
            SetLocalPosition(world);
        } else if (up.plain) {
            SetLocalPosition(world - up.pose->position);  // nothing to turn back or divide
        } else {
            SetPositionUnder(*up.pose, world);
        }
    }
    void TranslateIn(const ParentPose& up, const Vector3& world) {
        SetPositionIn(up, PositionIn(up) + world);
    }
    Vector3 EulerAnglesIn(const ParentPose& up) const {
        return up.root ? localEulerAngles_ : up.pose->eulerAngles + localEulerAngles_;
    }
    void SetEulerAnglesIn(const ParentPose& up, const Vector3& world) {
        SetLocalEulerAngles(up.root ? world : world - up.pose->eulerAngles);
    }

    Vector3 position() const;
    void SetPosition(const Vector3& world);
    Vector3 eulerAngles() const;
    void SetEulerAngles(const Vector3& world);
    Vector3 lossyScale() const;
    Vector3 forward() const { return HeadingToDirection(eulerAngles().y); }
    // Turns the object about its own axes by the given degrees.
    void Rotate(const Vector3& degrees) { SetLocalEulerAngles(localEulerAngles_ + degrees); }
    // Moves the object by `world` in the world: SetPosition(position() + world).
    void Translate(const Vector3& world);

  private:
    friend class GameObject;
    friend class Engine;
    // Marks the world pose of this object and everything below it as to be
    // worked out again. An object whose pose is stale has a stale subtree,
    // so the walk stops there.
    void Moved() {
        if (!poseStale_) {
            poseStale_ = true;
            if (!children_.empty()) {
                MarkChildrenStale();
            }
        }
    }
    void MarkChildrenStale();
    const WorldPose& CachedPose() const { return poseStale_ ? ComposePose() : pose_; }
    const WorldPose& ComposePose() const;
    // SetPositionIn under a parent that is turned or scaled.
    void SetPositionUnder(const WorldPose& up, const Vector3& world);

    GameObject* owner_;
    Transform* parent_ = nullptr;
    Vector3 localPosition_;
    Vector3 localEulerAngles_;
    Vector3 localScale_{1, 1, 1};
    mutable WorldPose pose_;
    mutable bool poseStale_ = true;
    // The kept pose is neither turned nor scaled.
    mutable bool posePlain_ = true;
    mutable std::uint64_t poseVersion_ = 0;
    ChildList children_;
    static ChildList& SiblingsOf(GameObject& object);
};

}  // namespace citydrive
