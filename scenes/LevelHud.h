#pragma once
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace citydrive {
class GameObject;
class Gameplay;
class Text;
}  // namespace citydrive

namespace citydrive::scenes {

// The level's heads-up texts beside its own points: which level, the
// checkpoints passed of all, and what to do next. Read from the level as
// it runs, twice a second: a player reads no faster, and the level's
// frame stays as cheap as it was.
class LevelHud final : public Component {
  public:
    Handle<Gameplay> game;
    Handle<Text> level;
    Handle<Text> checkpoints;
    Handle<Text> goal;
    // The level's points again, on the panel its completion shows.
    Handle<Text> completePoints;

    void Update() override;

  private:
    // The level's checkpoints and markers, found once below its root (the
    // scene builds them all at its load): each read only asks which show.
    void FindOnce();
    static int Showing(const std::vector<Handle<GameObject>>& objects);

    bool found_ = false;
    std::vector<Handle<GameObject>> checkpoints_;
    std::vector<Handle<GameObject>> pickUps_;
    std::vector<Handle<GameObject>> dropOffs_;
    float nextRead_ = 0;
    int most_ = 0;
};

}  // namespace citydrive::scenes
