/*
 * Defines the two display settings as plain public variables, with starting values that the reset
 * puts back.
 */
#include "platform/sdk/Screen.h"

#include "platform/engine/StaticReset.h"

namespace citydrive {

int Screen::sleepTimeout = Screen::kSystemSetting;
int Screen::targetFrameRate = -1;

namespace {
const StaticReset resetScreen{[] {
    Screen::sleepTimeout = Screen::kSystemSetting;
    Screen::targetFrameRate = -1;
}};
}  // namespace

}  // namespace citydrive
