#include "game/VehicleSelectionN.h"

#include "platform/engine/StaticReset.h"

namespace citydrive {

int VehicleSelectionN::_index = 0;

namespace {
const StaticReset resetVehicleSelectionN{[] { VehicleSelectionN::_index = 0; }};
}  // namespace

}  // namespace citydrive
