#include "platform/sdk/SdkFrameUpdate.h"

#include <map>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/StaticReset.h"

namespace citydrive {

namespace {
// Which engine runs each update. A test's fresh engine may reuse the old
// one's address, so the reset forgets them all.
std::map<std::string, const Engine*, std::less<>> registered;
const StaticReset resetSdkFrameUpdate{[] { registered.clear(); }};
}  // namespace

void SdkFrameUpdate::Ensure(std::string_view name, std::function<void()> update) {
    Engine* engine = Engine::TryCurrent();
    if (engine == nullptr) {
        return;
    }
    auto found = registered.find(name);
    if (found != registered.end() && found->second == engine) {
        return;
    }
    registered[std::string(name)] = engine;
    engine->AddPumpHook(std::move(update));
}

}  // namespace citydrive
