#pragma once

namespace citydrive {

// Display settings of the device: whether the screen may dim and sleep, and
// the frame rate the engine aims at (0: the platform's default).
class Screen {
  public:
    static constexpr int kNeverSleep = -1;
    static constexpr int kSystemSetting = -2;

    static int sleepTimeout;
    static int targetFrameRate;
};

}  // namespace citydrive
