/*
 * Keeps the level's on-screen texts up to date: level number, points, checkpoint progress and
 * current goal. The first refresh walks the current level's object tree once and sorts its
 * checkpoints, pick-up and drop-off markers into three lists of handles. Later refreshes only
 * count which of those still show, and derive progress and goal from the counts.
 */
#include "scenes/LevelHud.h"

#include <algorithm>
#include <string>

#include "game/Chakpoint.h"
#include "game/Gameplay.h"
#include "game/LevelSelection.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Text.h"

namespace citydrive::scenes {

namespace {
constexpr float kReadEvery = 0.5f;

template <class Visit>
void VisitAll(GameObject& object, const Visit& visit) {
    visit(object);
    for (int i = 0; i < object.transform().childCount(); ++i) {
        VisitAll(object.transform().GetChild(i).gameObject(), visit);
    }
}
}  // namespace

void LevelHud::FindOnce() {
    // Set even when the level turns out to be missing: the lists then stay empty and the search is
    // not repeated.
    found_ = true;
    const Gameplay* play = game.get();
    // A negative LevelNo turns into a huge index here, so the one upper bound check below rejects
    // it too.
    const auto at = static_cast<std::size_t>(LevelSelection::LevelNo);
    GameObject* root =
        play != nullptr && at < play->levels.size() ? play->levels[at].get() : nullptr;
    if (root != nullptr) {
        VisitAll(*root, [this](GameObject& o) {
            if (o.GetComponent<Chakpoint>() != nullptr) {
                checkpoints_.push_back(o.handle());
            } else if (o.CompareTag("1level")) {
                pickUps_.push_back(o.handle());
            } else if (o.CompareTag("2level")) {
                dropOffs_.push_back(o.handle());
            }
        });
    }
}

int LevelHud::Showing(const std::vector<Handle<GameObject>>& objects) {
    int showing = 0;
    for (const Handle<GameObject>& h : objects) {
        const GameObject* o = h.get();
        // A handle may outlive its object, so null and destroyed both count as not showing.
        showing += o != nullptr && !o->IsDestroyed() && o->activeInHierarchy() ? 1 : 0;
    }
    return showing;
}

void LevelHud::Update() {
    if (Time::unscaledTime() < nextRead_) {
        return;
    }
    nextRead_ = Time::unscaledTime() + kReadEvery;
    if (!found_) {
        FindOnce();
    }
    SetText(level, "Level " + std::to_string(LevelSelection::LevelNo + 1));
    if (const Gameplay* play = game.get()) {
        if (const Text* points = play->coins.get()) {
            SetText(completePoints, points->text + " points");
        }
    }
    // A checkpoint passed is gone: the most seen at once are all of them.
    const int left = Showing(checkpoints_);
    // With 8 seen at first and 5 left, most_ stays 8 and the text reads "Checkpoints 3 / 8".
    most_ = std::max(most_, left);
    SetText(checkpoints,
            "Checkpoints " + std::to_string(most_ - left) + " / " + std::to_string(most_));
    // The pick-up and drop-off markers show while they are the goal.
    if (Showing(pickUps_) > 0) {
        SetText(goal, "Pick up the passengers at the yellow marker");
    } else if (Showing(dropOffs_) > 0) {
        SetText(goal, "Drop the passengers off at the green marker");
    } else {
        // Blank until the first checkpoint is gone.
        SetText(goal, most_ > left ? "Drive on through the checkpoints" : "");
    }
}

}  // namespace citydrive::scenes
