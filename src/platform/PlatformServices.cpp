/*
 * Hooks the process-wide services into one engine's frame and tells whether HTTP is idle. The
 * hooks capture nothing: they look up the shared client and the current store each time they run.
 */
#include "platform/PlatformServices.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/http/HttpClient.h"
#include "platform/physics/PhysicsService.h"
#include "platform/store/PreferenceStore.h"

namespace citydrive {

void ConnectPlatformServices(Engine& engine) {
    ConnectPhysics(engine);
    engine.AddPumpHook([] { HttpClient::Shared().pump(); });
    // Everything a frame wrote reaches the disk in one transaction.
    engine.AddEndOfFrameHook([] { PreferenceStore::FlushCurrent(); });
    engine.AddEndOfFrameHook([] { Input::EndFrame(); });
}

bool NetworkIdle() { return HttpClient::Shared().Idle(); }

}  // namespace citydrive
