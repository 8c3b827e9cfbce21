/*
 * Makes list rows by copying a template into a container, and destroys the rows held in rows_.
 * CopyRow does not add its copy to rows_, so DestroyAll reaches only rows recorded there
 * separately.
 */
#include "platform/ui/RowList.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Transform.h"

namespace citydrive {

GameObject* RowList::CopyRow(const Handle<GameObject>& rowTemplate,
                             const Handle<GameObject>& container, int index) const {
    GameObject* original = rowTemplate.get();
    GameObject* parent = container.get();
    if (original == nullptr || parent == nullptr) {
        return nullptr;
    }
    // Hides the template so that it does not show beside its copies.
    original->SetActive(false);
    GameObject& row = Instantiate(*original, parent);
    // With first_ at -10 and step_ at -40, index 2 stands at y = -90.
    row.transform().anchoredPosition = Vector2{0, first_ + step_ * static_cast<float>(index)};
    return &row;
}

void RowList::DestroyAll() {
    for (const auto& row : rows_) {
        Destroy(row.get());
    }
    rows_.clear();
}

// Searches depth first: the row itself, then each child's whole subtree before the next child.
Text* RowList::FirstText(GameObject& row) {
    if (Text* text = row.GetComponent<Text>()) {
        return text;
    }
    for (int i = 0; i < row.transform().childCount(); ++i) {
        if (Text* text = FirstText(row.transform().GetChild(i).gameObject())) {
            return text;
        }
    }
    return nullptr;
}

}  // namespace citydrive
