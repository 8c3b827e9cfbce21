/*
 * Ties the start of an engine's frames to the shared client's network activity.
 */
#include "platform/http/FramePacing.h"

#include "platform/http/HttpClient.h"

namespace citydrive {

void PaceFramesByNetwork(Engine& engine, int maxWaitMs) {
    // Captured by value, because the hook outlives this call.
    engine.AddBeginFrameHook([maxWaitMs] { HttpClient::Shared().WaitForActivity(maxWaitMs); });
}

}  // namespace citydrive
