#pragma once
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Text.h"

namespace citydrive {

// Rows of a list copied from a hidden template under a container, one below
// the other at a fixed step. The copies this list tracks are destroyed
// together by DestroyAll.
class RowList {
  public:
    // Row `index` stands at (0, first + step × index); by default the first
    // row stands one step below the container's top.
    explicit RowList(float step = -55) : RowList(step, step) {}
    RowList(float step, float first) : step_(step), first_(first) {}

    // Hides the template and places an inactive copy of it under the
    // container as row `index`. The caller fills its texts and then
    // activates it. Null when either object is gone.
    GameObject* CopyRow(const Handle<GameObject>& rowTemplate, const Handle<GameObject>& container,
                        int index) const;

    void Track(GameObject& row) { rows_.push_back(Handle<GameObject>::From(&row)); }
    // Destroys the tracked rows in the order they were added.
    void DestroyAll();
    const std::vector<Handle<GameObject>>& rows() const { return rows_; }

    // The first text of a row: the row itself, then its descendants depth first.
    static Text* FirstText(GameObject& row);

  private:
    float step_;
    float first_;
    std::vector<Handle<GameObject>> rows_;
};

}  // namespace citydrive
