/*
 * Resolves weak scene references and acts on a target only while it is live, logging a warning
 * with the caller's name for it otherwise. The list form of SetActive leaves both the range check
 * and the warnings to ElementAt.
 */
#include "platform/ui/Guarded.h"

#include "platform/base/Log.h"

namespace citydrive {

void SetActive(const Handle<GameObject>& object, bool active, std::string_view name) {
    if (GameObject* target = object.get()) {
        target->SetActive(active);
    } else {
        Log().warn("scene reference {} is not set or gone", name);
    }
}

GameObject* ElementAt(const std::vector<Handle<GameObject>>& list, int index,
                      std::string_view listName) {
    // With three entries, 0 to 2 are valid; -1 and 3 are logged and give nullptr.
    if (index < 0 || index >= static_cast<int>(list.size())) {
        Log().warn("scene has no {}[{}]", listName, index);
        return nullptr;
    }
    GameObject* object = list[static_cast<std::size_t>(index)].get();
    if (object == nullptr) {
        Log().warn("{}[{}] is not set or gone", listName, index);
    }
    return object;
}

void SetActive(const std::vector<Handle<GameObject>>& list, int index, bool active,
               std::string_view listName) {
    if (GameObject* target = ElementAt(list, index, listName)) {
        target->SetActive(active);
    }
}

}  // namespace citydrive
