/*
 * Holds the level in play and empties it when statics are reset.
 */
#include "backend/LevelInPlay.h"

#include "platform/engine/StaticReset.h"

namespace citydrive {

std::optional<int> LevelInPlay::level;

namespace {
const StaticReset resetLevelInPlay{[] { LevelInPlay::level.reset(); }};
}  // namespace

}  // namespace citydrive
