#pragma once
#include <functional>
#include <string_view>

namespace citydrive {

// The frame update of an SDK stand-in: run once a frame, in the engine's
// pump pass, on the engine that is current when it is first needed.
class SdkFrameUpdate {
  public:
    // Registers `update` under `name` with the current engine unless this
    // engine already runs it. Without an engine nothing is registered.
    static void Ensure(std::string_view name, std::function<void()> update);
};

}  // namespace citydrive
