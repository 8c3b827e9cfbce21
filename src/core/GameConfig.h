#pragma once
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace citydrive {

// Build settings and login state flags, read by every backend screen. The
// component itself is the one instance that survives scene loads.
class GameConfig : public Component {
  public:
    static std::string baseUrl;
    static std::string baseUrlIWithdraw;
    // Never shown or logged.
    static std::string privateKey;
    static int gameID;
    static bool isLoggedIn;
    static bool justLoggedOut;
    static bool isGoogleSignedIn;
    static bool isDeviceRooted;
    static std::string webClientId;
    static Handle<GameConfig> config;

    // Start values: the build settings (with their environment overrides)
    // and every flag cleared.
    static void ApplyStartValues();

    void Awake() override;
};

}  // namespace citydrive
