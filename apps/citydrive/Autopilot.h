#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace citydrive {

class GameRunner;
class Transcript;

// Plays the game as a person would: it looks at what the screen shows,
// drives the vehicle through the driving component's inputs and clicks
// buttons by their object names. It never waits on fixed delays of its own.
class Autopilot {
  public:
    struct LevelRun {
        int level = -1;
        int checkpoints = 0;
        bool pickedUp = false;
        bool droppedOff = false;
        bool completed = false;
        // Points of the level as the display shows them when it ends.
        std::string shownPoints;
        double gameSeconds = 0;
    };

    // Plays the level of the loaded level scene until its level-complete
    // panel shows, or gives up after `maxSeconds` of game time.
    static LevelRun PlayLevel(GameRunner& runner, Transcript& transcript, double maxSeconds = 300);

    // Plays `count` levels one after the other from the loaded level scene,
    // taking the level-complete panel's `Next` after each. Stops at the first
    // level it cannot complete.
    static std::vector<LevelRun> PlayLevels(GameRunner& runner, Transcript& transcript, int count);
    // Wall-clock milliseconds the player looks at each level-complete panel
    // before pressing Next, the frames running on; 0 presses it at once.
    static int panelWallMillis;
};

}  // namespace citydrive
