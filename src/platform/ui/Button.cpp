/*
 * Delivers a click to the listeners only while the button is active, enabled and interactable; a
 * refused click is logged, with "not interactable" named first when both reasons hold.
 */
#include "platform/ui/Button.h"

#include "platform/base/Log.h"
#include "platform/engine/GameObject.h"

namespace citydrive {

bool Button::Click() {
    if (!isActiveAndEnabled() || !interactable) {
        Log().debug("click on \"{}\" ignored: {}", gameObject().name(),
                    interactable ? "not shown" : "not interactable");
        return false;
    }
    onClick.Invoke();
    return true;
}

}  // namespace citydrive
