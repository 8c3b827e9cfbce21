/*
 * Gives the global volume its starting and reset value, full at 1.0.
 */
#include "platform/sdk/AudioListener.h"

#include "platform/engine/StaticReset.h"

namespace citydrive {

float AudioListener::volume = 1.0f;

namespace {
const StaticReset resetAudioListener{[] { AudioListener::volume = 1.0f; }};
}  // namespace

}  // namespace citydrive
