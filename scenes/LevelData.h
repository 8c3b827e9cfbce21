#pragma once
#include <optional>
#include <string>
#include <vector>

#include "content/LevelTable.h"
#include "platform/engine/Math.h"

namespace citydrive::scenes {

// The 50 levels of the level scene, from one table: where each starts, the
// way to its pick-up and on to its drop-off, its cut-scene trigger and its
// traffic. Routes are written as moves: "F3" three checkpoints straight
// ahead, one every kCheckpointSpacing metres; "L" and "R" turn a quarter.
class LevelData {
  public:
    static constexpr int kLevelCount = content::LevelTable::kLevelCount;
    static constexpr int kTrafficGroupCount = 53;
    static constexpr float kCheckpointSpacing = 12;

    struct Pose {
        Vector3 position;
        float heading = 0;
    };
    struct Row {
        Pose start;
        std::string toPickup;
        // Empty: the level ends at its pick-up.
        std::string toDropoff;
    };
    struct CutScene {
        int level;
        std::string tag;
        int box;
        // Stands halfway between this checkpoint of the route and the next.
        int afterCheckpoint;
    };
    struct Layout {
        Pose start;
        // In the order the route passes them.
        std::vector<Vector3> checkpoints;
        // How many of them lie before the pick-up.
        int checkpointsBeforePickup = 0;
        Pose pickup;
        std::optional<Pose> dropoff;
        std::optional<CutScene> cutScene;
        std::optional<Vector3> cutScenePosition;
    };

    static const std::vector<Row>& Rows();
    static const std::vector<CutScene>& CutScenes();
    static const Layout& LayoutOf(int level);
    // The level whose city part a traffic group drives in.
    static int TrafficHome(int group);
    // Lane of a traffic group: a loop round its level's start that crosses
    // the level's first stretch of road.
    static std::vector<Vector3> TrafficLane(int group);

    // The city the routes and lanes run through: a street under every leg of
    // every route and every side of every lane, and buildings in the blocks
    // between them. Streets run straight from one end to the other.
    static constexpr float kStreetWidth = 14;
    struct Street {
        Vector3 from;
        Vector3 to;
        float width = kStreetWidth;
    };
    struct Block {
        Vector3 center;
        float sizeX = 0;
        float sizeZ = 0;
    };
    static const std::vector<Street>& Streets();
    static const std::vector<Block>& Blocks();
};

}  // namespace citydrive::scenes
