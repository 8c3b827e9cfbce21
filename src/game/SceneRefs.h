#pragma once
#include <string_view>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace citydrive {

// Guarded access to the references a scene sets: a missing one is logged
// and skipped, so one bad entry cannot crash a level.
class SceneRefs {
  public:
    using List = std::vector<Handle<GameObject>>;

    // Entry `index` of `list` (named `listName` in the log), or nullptr.
    static GameObject* At(const List& list, int index, std::string_view listName);
    static void SetActive(const Handle<GameObject>& object, bool active, std::string_view name);
    static void SetActive(const List& list, int index, bool active, std::string_view listName);
};

}  // namespace citydrive
