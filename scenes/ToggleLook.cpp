/*
 * Recolours the sound and steering buttons on each LateUpdate from the audio volume and the stored
 * control preference, lighting one of each pair.
 */
#include "scenes/ToggleLook.h"

#include "core/PreferenceKeys.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/AudioListener.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "scenes/Theme.h"

namespace citydrive::scenes {

namespace {
// A handle with no button, or a button with no image, is skipped.
void Light(const Handle<Button>& button, bool lit) {
    Button* b = button.get();
    if (Image* face = b != nullptr ? b->gameObject().GetComponent<Image>() : nullptr) {
        face->color = lit ? theme::kPrimary : Color{};
    }
}
}  // namespace

void ToggleLook::LateUpdate() {
    const bool sound = AudioListener::volume() > 0;
    Light(soundOn, sound);
    Light(soundOff, !sound);
    // Only the value 1 means touch; any other lights the steering button.
    const bool onTouch = Prefs::GetInt(PreferenceKeys::kMyControl) == 1;
    Light(steering, !onTouch);
    Light(touch, onTouch);
}

}  // namespace citydrive::scenes
