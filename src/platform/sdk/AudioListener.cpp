#include "platform/sdk/AudioListener.h"

#include "platform/engine/StaticReset.h"

namespace citydrive {

namespace {
float listenerVolume = 1.f;
const StaticReset resetAudioListener{[] { listenerVolume = 1.f; }};
}  // namespace

float AudioListener::volume() { return listenerVolume; }

void AudioListener::SetVolume(float volume) { listenerVolume = volume; }

}  // namespace citydrive
