/*
 * On each LateUpdate, shows a note while a list has no live, active row and hides it otherwise.
 */
#include "scenes/EmptyListNote.h"

#include "platform/engine/GameObject.h"

namespace citydrive::scenes {

void EmptyListNote::LateUpdate() {
    const GameObject* rows = list.get();
    GameObject* shown = note.get();
    if (rows == nullptr || shown == nullptr) {
        return;
    }
    bool empty = true;
    for (int i = 0; i < rows->transform().childCount() && empty; ++i) {
        const GameObject& row = rows->transform().GetChild(i).gameObject();
        // A destroyed row may still be a child, so it is ruled out separately.
        empty = row.IsDestroyed() || !row.activeSelf();
    }
    if (shown->activeSelf() != empty) {
        shown->SetActive(empty);
    }
}

}  // namespace citydrive::scenes
