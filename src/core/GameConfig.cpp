/*
 * Keeps the shared configuration in static fields, filled from Settings at program start and again
 * by ApplyStartValues, while Awake lets a single component claim the config handle.
 */
#include "core/GameConfig.h"

#include "core/Settings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/StaticReset.h"

namespace citydrive {

// Settings::Get builds its object on first call, so it exists here whatever order static
// initialisers run in.
std::string GameConfig::baseUrl = Settings::Get().baseUrl;
std::string GameConfig::baseUrlIWithdraw = Settings::Get().withdrawUrl;
std::string GameConfig::privateKey = Settings::Get().privateKey;
int GameConfig::gameID = 5;
bool GameConfig::isLoggedIn = false;
bool GameConfig::justLoggedOut = false;
bool GameConfig::isGoogleSignedIn = false;
bool GameConfig::isDeviceRooted = false;
std::string GameConfig::webClientId = Settings::Get().webClientId;
Handle<GameConfig> GameConfig::config;

namespace {
// A field added above needs a line in ApplyStartValues too, or it keeps its old value after a
// reset.
const StaticReset resetGameConfig{[] { GameConfig::ApplyStartValues(); }};
}  // namespace

void GameConfig::ApplyStartValues() {
    const Settings& settings = Settings::Get();
    baseUrl = settings.baseUrl;
    baseUrlIWithdraw = settings.withdrawUrl;
    privateKey = settings.privateKey;
    gameID = 5;
    isLoggedIn = false;
    justLoggedOut = false;
    isGoogleSignedIn = false;
    isDeviceRooted = false;
    webClientId = settings.webClientId;
    // An empty handle lets the next instance to wake take the place.
    config = {};
}

void GameConfig::Awake() {
    if (config) {
        // A scene loaded again brought a second instance: the first one stays.
        Destroy(&gameObject());
        return;
    }
    config = handle<GameConfig>();
    DontDestroyOnLoad(gameObject());
}

}  // namespace citydrive
