#pragma once
#include "platform/engine/Component.h"

namespace citydrive {

// A sound on an object. Headless, so playing is a state: Play starts the
// clip from its beginning, Stop ends it.
class AudioSource final : public Component {
  public:
    float volume = 1;
    bool loop = false;
    bool playOnAwake = false;

    void Play();
    void Stop() { playing_ = false; }
    bool isPlaying() const { return playing_ && isActiveAndEnabled(); }
    // How often Play was called: each call restarts the clip.
    int playCount() const { return playCount_; }

    void OnEnable() override;
    void OnDisable() override { playing_ = false; }

  private:
    bool playing_ = false;
    int playCount_ = 0;
};

}  // namespace citydrive
