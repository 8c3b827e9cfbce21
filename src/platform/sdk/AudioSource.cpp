/*
 * Tracks playback as state only; with playOnAwake set, each enable counts as another Play.
 */
#include "platform/sdk/AudioSource.h"

namespace citydrive {

void AudioSource::Play() {
    playing_ = true;
    ++playCount_;
}

void AudioSource::OnEnable() {
    if (playOnAwake) {
        Play();
    }
}

}  // namespace citydrive
