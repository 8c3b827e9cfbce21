/*
 * Opens the level buttons that stored progress allows and starts the chosen level.
 * SelectLevel(int) puts the index into the static LevelNo, which Gameplay reads after the scene
 * change, and loads the scene one second later.
 */
#include "game/LevelSelection.h"

#include "core/PreferenceKeys.h"
#include "core/SceneIndices.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/StaticReset.h"
#include "platform/engine/Time.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Button.h"

namespace citydrive {

int LevelSelection::LevelNo = 0;

namespace {
const StaticReset resetLevelSelection{[] { LevelSelection::LevelNo = 0; }};

constexpr double kLoadDelaySeconds = 1.0;
}  // namespace

void LevelSelection::Start() {
    Time::SetTimeScale(1.f);
    UnlockLevelButtons();
}

void LevelSelection::SelectLevel(int level) {
    LevelNo = level;
    // The lambda calls the overload without an argument, the one that loads the scene.
    Invoke("SelectLevel", kLoadDelaySeconds, [this] { SelectLevel(); });
    if (GameObject* panel = loading.get()) {
        panel->SetActive(true);
    }
}

void LevelSelection::SelectLevel() { SceneManager::LoadScene(kLevelScene); }

void LevelSelection::UnlockLevelButtons() {
    for (std::size_t i = 0; i < LevelButton.size(); ++i) {
        GameObject* entry = LevelButton[i].get();
        // Entry i opens once the stored value of level i is 1, which Player writes when that level
        // is completed.
        if (entry == nullptr || Prefs::GetInt(PreferenceKeys::Level(static_cast<int>(i))) != 1) {
            continue;
        }
        if (entry->transform().childCount() > 0) {
            entry->transform().GetChild(0).gameObject().SetActive(false);
        }
        if (Button* button = entry->GetComponent<Button>()) {
            button->interactable = true;
        }
    }
}

}  // namespace citydrive
