/*
 * Answers the rooted check from one flag, which starts false, changes through SetRooted and is
 * cleared on reset.
 */
#include "platform/sdk/DeviceIntegrity.h"

#include "platform/engine/StaticReset.h"

namespace citydrive {

namespace {
bool rootedResult = false;
const StaticReset resetDeviceIntegrity{[] { rootedResult = false; }};
}  // namespace

bool DeviceIntegrity::IsDeviceRooted() { return rootedResult; }
void DeviceIntegrity::SetRooted(bool rooted) { rootedResult = rooted; }

}  // namespace citydrive
