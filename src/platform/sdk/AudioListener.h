#pragma once

namespace citydrive {

// The engine's global listener: its volume scales every sound of the
// application, in every scene, until it is changed again.
class AudioListener {
  public:
    static float volume();
    static void SetVolume(float volume);
};

}  // namespace citydrive
