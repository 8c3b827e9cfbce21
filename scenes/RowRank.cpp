/*
 * Counts up from 1 through the children of the list, adding one for each visible row before its
 * own.
 */
#include "scenes/RowRank.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"

namespace citydrive::scenes {

int RowRank::Rank() const {
    const Transform* row = gameObject().transform().parent();
    const Transform* list = row != nullptr ? row->parent() : nullptr;
    if (list == nullptr) {
        return 0;
    }
    // Rows on their way out and hidden ones are not counted.
    int rank = 1;
    for (int i = 0; i < list->childCount(); ++i) {
        const GameObject& other = list->GetChild(i).gameObject();
        // With the children hidden, A, destroyed, B, row B gets 2. The row's own state is not
        // tested, so a hidden row still gets a number.
        if (&other == &row->gameObject()) {
            return rank;
        }
        rank += other.IsDestroyed() || !other.activeSelf() ? 0 : 1;
    }
    return 0;
}

}  // namespace citydrive::scenes
