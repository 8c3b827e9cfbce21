#include <gtest/gtest.h>

#include "content/LevelTable.h"
#include "content/VehiclePrices.h"
#include "scenes/LevelData.h"

namespace citydrive::content {
namespace {

using Kind = LevelTable::Move::Kind;

// The backend caps a level's points by this count, so it must be the number
// of checkpoints the scene really lays out.
TEST(LevelTableTest, EveryLevelsCheckpointCountIsWhatTheSceneLaysOut) {
    for (int level = 0; level < LevelTable::kLevelCount; ++level) {
        const auto layout = scenes::LevelData::LayoutOf(level);
        ASSERT_EQ(LevelTable::CheckpointCount(level), static_cast<int>(layout.checkpoints.size()))
            << "level " << level;
        EXPECT_EQ(LevelTable::MaxPoints(level), 100 * static_cast<int>(layout.checkpoints.size()));
    }
}

TEST(LevelTableTest, LevelsOutsideTheGameHaveNoCount) {
    for (const int level : {-1, LevelTable::kLevelCount, 1000}) {
        EXPECT_FALSE(LevelTable::CheckpointCount(level).has_value()) << level;
        EXPECT_FALSE(LevelTable::MaxPoints(level).has_value()) << level;
    }
}

TEST(LevelTableTest, MovesReadForwardRunsAndTurnsAndSkipUnknownWords) {
    const auto moves = LevelTable::Moves("F4 R F12 L X F Fx F2");
    ASSERT_EQ(moves.size(), 5u);
    EXPECT_EQ(moves[0].kind, Kind::Forward);
    EXPECT_EQ(moves[0].checkpoints, 4);
    EXPECT_EQ(moves[1].kind, Kind::Right);
    EXPECT_EQ(moves[2].checkpoints, 12);
    EXPECT_EQ(moves[3].kind, Kind::Left);
    EXPECT_EQ(moves[4].checkpoints, 2);
    EXPECT_EQ(LevelTable::CheckpointsIn("F4 R F12 L X F Fx F2"), 18);
    EXPECT_EQ(LevelTable::CheckpointsIn(""), 0);
}

TEST(VehiclePricesTest, OnlyThePricesOfBoughtVehiclesArePrices) {
    for (const int price : {500, 1000, 2500, 5000}) {
        EXPECT_TRUE(VehiclePrices::IsPrice(price)) << price;
    }
    // The first vehicle is free: a purchase of nothing is no purchase.
    for (const int other : {0, -500, 1, 499, 501, 10000}) {
        EXPECT_FALSE(VehiclePrices::IsPrice(other)) << other;
    }
}

}  // namespace
}  // namespace citydrive::content
