/*
 * Walks the rows' object tree on each LateUpdate and colours the status cells by their text, so a
 * cell whose text changes is recoloured on the next pass.
 */
#include "scenes/StatusTint.h"

#include <string_view>

#include "platform/engine/GameObject.h"
#include "platform/ui/InputField.h"
#include "scenes/Theme.h"

namespace citydrive::scenes {

namespace {
// Has to equal the cell name that the menu's layout builds from its "Status" column.
constexpr std::string_view kStatusCell = "TransactionRowStatus";

// The match is exact and case-sensitive; other text, the empty one included, gets the default
// colour.
Color TintOf(const std::string& status) {
    if (status == "pending") {
        return theme::kPending;
    }
    if (status == "completed") {
        return theme::kDone;
    }
    if (status == "cancelled") {
        return theme::kCancelled;
    }
    return Color{};
}

void TintCells(GameObject& object) {
    if (object.name() == kStatusCell) {
        if (InputField* cell = object.GetComponent<InputField>()) {
            cell->backgroundColor = TintOf(cell->text);
        }
        return;
    }
    for (int i = 0; i < object.transform().childCount(); ++i) {
        TintCells(object.transform().GetChild(i).gameObject());
    }
}
}  // namespace

void StatusTint::LateUpdate() {
    if (GameObject* list = rows.get()) {
        TintCells(*list);
    }
}

}  // namespace citydrive::scenes
