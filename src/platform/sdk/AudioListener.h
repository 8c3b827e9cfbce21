#pragma once

namespace citydrive {

// The engine's master audio volume, 0 (silent) to 1.
class AudioListener {
public:
    static float volume;
};

}  // namespace citydrive
