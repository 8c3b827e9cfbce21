/*
 * Holds a scene's name, build index and root list. Outsiders can only read them; the three friend
 * classes reach the members directly to change the roots, and copying is disabled so that two
 * scenes never claim the same ones.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Transform.h"

namespace citydrive {

class GameObject;

// A loaded scene: the root objects it owns.
class Scene {
  public:
    Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    const ChildList& roots() const { return roots_; }

  private:
    friend class Engine;
    friend class GameObject;
    friend class Transform;
    std::string name_;
    int buildIndex_;
    ChildList roots_;
};

}  // namespace citydrive
