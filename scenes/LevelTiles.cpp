/*
 * Repaints the tiles from the stored results at each enable, in both directions: a level no longer
 * stored as done loses its tint and tick.
 */
#include "scenes/LevelTiles.h"

#include "core/PreferenceKeys.h"
#include "platform/engine/GameObject.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Image.h"
#include "scenes/Theme.h"

namespace citydrive::scenes {

void LevelTiles::OnEnable() {
    // The shorter list sets the range, and a missing tick still leaves its tile coloured.
    for (std::size_t i = 0; i < tiles.size() && i < ticks.size(); ++i) {
        const bool done = Prefs::GetInt(PreferenceKeys::Level(static_cast<int>(i))) == 1;
        if (GameObject* tick = ticks[i].get()) {
            tick->SetActive(done);
        }
        GameObject* tile = tiles[i].get();
        if (Image* face = tile != nullptr ? tile->GetComponent<Image>() : nullptr) {
            face->color = done ? theme::kCompleted : Color{};
        }
    }
}

}  // namespace citydrive::scenes
