#include "game/LevelSelection.h"

#include "platform/engine/StaticReset.h"

namespace citydrive {

int LevelSelection::LevelNo = 0;

namespace {
const StaticReset resetLevelSelection{[] { LevelSelection::LevelNo = 0; }};
}  // namespace

}  // namespace citydrive
