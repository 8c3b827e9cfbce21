#pragma once
#include <string_view>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Guarded.h"

namespace citydrive {

// Guarded access to the references a scene sets: a missing one is logged
// and skipped, so one bad entry cannot crash a level.
namespace SceneRefs {
using List = std::vector<Handle<GameObject>>;

// Entry `index` of `list` (named `listName` in the log), or nullptr.
inline GameObject* At(const List& list, int index, std::string_view listName) {
    return ElementAt(list, index, listName);
}
using ::citydrive::SetActive;
}  // namespace SceneRefs

}  // namespace citydrive
