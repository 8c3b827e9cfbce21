#include "game/DestroyClone.h"

#include "platform/engine/Engine.h"

namespace citydrive {

void DestroyClone::OnDisable() {
    if (gameObject().name() != "template") {
        // Delayed calls still run on hidden objects; one whose object was
        // destroyed meanwhile is dropped by the engine.
        CITYDRIVE_INVOKE(DestroyNow, 0.1);
    }
}

void DestroyClone::DestroyNow() { Destroy(&gameObject()); }

}  // namespace citydrive
