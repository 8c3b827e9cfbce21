#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Text.h"

namespace citydrive {

// Scene references may be left empty by a scene or outlive their object;
// these calls skip an absent target, so screen code needs no guard of its own.
inline void SetActive(const Handle<GameObject>& object, bool active) {
    if (GameObject* live = object.get()) {
        live->SetActive(active);
    }
}

// As above, and a missing `name` is logged: for references a scene must set.
void SetActive(const Handle<GameObject>& object, bool active, std::string_view name);

// Entry `index` of a list of references; an index past the list is skipped.
inline void SetActive(const std::vector<Handle<GameObject>>& list, int index, bool active) {
    if (index >= 0 && index < static_cast<int>(list.size())) {
        SetActive(list[static_cast<std::size_t>(index)], active);
    }
}

// Entry `index` of `list` (named `listName` in the log), or nullptr, logged.
GameObject* ElementAt(const std::vector<Handle<GameObject>>& list, int index,
                      std::string_view listName);

// As above, and a missing entry is logged.
void SetActive(const std::vector<Handle<GameObject>>& list, int index, bool active,
               std::string_view listName);

inline void SetText(const Handle<Text>& label, const std::string& text) {
    if (Text* live = label.get()) {
        live->text = text;
    }
}

// The text shown, or `absent` when there is no such label.
inline std::string TextOf(const Handle<Text>& label, const std::string& absent = "") {
    if (Text* live = label.get()) {
        return live->text;
    }
    return absent;
}

}  // namespace citydrive
