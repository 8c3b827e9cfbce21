/*
 * Blends the lens flare's colour from one list entry to the next by elapsed time. Start picks the
 * first index, and Update advances it whenever a fade has run its duration.
 */
#include "game/ColorChange.h"

#include "platform/base/Log.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/LensFlare.h"
#include "platform/engine/Random.h"
#include "platform/engine/Time.h"

namespace citydrive {

void ColorChange::Start() { currentIndex = Random::Range(0, static_cast<int>(colors.size())); }

void ColorChange::Update() {
    if (colors.empty()) {
        Log().warn("ColorChange on {} has no colours", gameObject().name());
        SetEnabled(false);
        return;
    }
    const int count = static_cast<int>(colors.size());
    currentTime += Time::deltaTime();
    const float t = currentTime / duration;
    const Color& from = colors[static_cast<std::size_t>(currentIndex % count)];
    // With 3 colours and currentIndex 2, the fade runs from colors[2] to colors[0], so the cycle
    // closes without a jump.
    const Color& to = colors[static_cast<std::size_t>((currentIndex + 1) % count)];
    if (auto* flare = gameObject().GetComponent<LensFlare>()) {
        flare->color = Color::Lerp(from, to, t);
    }
    if (t >= 1) {
        currentTime = 0;
        currentIndex = (currentIndex + 1) % count;
    }
}

}  // namespace citydrive
