#pragma once
#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace citydrive::content {

// The route of each level of the game, as moves: "F3" three checkpoints
// straight ahead, "L" and "R" a quarter turn. The level scene lays its
// checkpoints out from these moves and the backend caps a level's points by
// their checkpoints, so both read this one table.
class LevelTable {
  public:
    static constexpr int kLevelCount = 50;
    static constexpr int kPointsPerCheckpoint = 100;

    struct Route {
        std::string_view toPickup;
        // Empty: the level ends at its pick-up.
        std::string_view toDropoff;
    };

    static const std::array<Route, kLevelCount>& Routes();
    static bool IsLevel(int level) { return level >= 0 && level < kLevelCount; }
    // Checkpoints of a level's whole route; nullopt for a level the game lacks.
    static std::optional<int> CheckpointCount(int level);
    // The most points one play of a level can earn.
    static std::optional<int> MaxPoints(int level);
    struct Move {
        enum class Kind { Forward, Left, Right } kind = Kind::Forward;
        int checkpoints = 0;  // Forward only
    };
    // The moves of a route text, words apart by spaces; unknown words are skipped.
    static std::vector<Move> Moves(std::string_view moves);
    static int CheckpointsIn(std::string_view moves);
};

}  // namespace citydrive::content
