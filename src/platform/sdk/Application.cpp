/*
 * Keeps the opened addresses and the quit request in one shared state, which the getters read back
 * and the static reset empties.
 */
#include "platform/sdk/Application.h"

#include "platform/base/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/StaticReset.h"

namespace citydrive {

namespace {
struct State {
    std::vector<std::string> opened;
    bool quit = false;
};
State state;
const StaticReset resetApplication{[] { state = {}; }};
}  // namespace

void Application::OpenURL(const std::string& url) {
    state.opened.push_back(url);
    Log().info("open address {}", url);
}

void Application::Quit() {
    state.quit = true;
    Log().info("quit");
    // Without a current engine the request is still recorded and logged.
    if (Engine* engine = Engine::TryCurrent()) {
        engine->RequestQuit();
    }
}

const std::string& Application::identifier() {
    static const std::string id = "io.citydrive.game";
    return id;
}

// The reference is to the live list: later OpenURL calls show up in it.
const std::vector<std::string>& Application::openedUrls() { return state.opened; }
bool Application::quitRequested() { return state.quit; }

}  // namespace citydrive
