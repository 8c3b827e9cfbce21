#pragma once
#include <string>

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
