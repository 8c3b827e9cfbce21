#pragma once

namespace citydrive {

// Stand-in for the platform's device-integrity check. A device passes unless
// a test or the demo says otherwise.
class DeviceIntegrity {
  public:
    static bool IsDeviceRooted();
    static void SetRooted(bool rooted);
};

}  // namespace citydrive
