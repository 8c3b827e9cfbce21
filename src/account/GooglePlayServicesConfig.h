#pragma once
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneInstance.h"

namespace citydrive {

// Google sign-in through the game-services sign-in SDK. One instance lives
// for the whole run (a second copy removes itself); when it starts it
// initialises the cloud player authentication and signs in again when the
// player chose Google before.
class GooglePlayServicesConfig : public Component {
  public:
    // The one instance kept across scenes.
    inline static SceneInstance<GooglePlayServicesConfig> googlePlay;

    std::string userEmail;
    std::string userToken;

    void Awake() override;
    void Start() override;

    void LoginWithGoogle();
    void SignOutUser();

  private:
    Routine StartUp();
    void OnAuthenticated(bool success);
    void StoreGoogleAccount(const std::string& email);
    // Reads the local user's e-mail into userEmail (and, when asked, its
    // ID token into userToken) at the SDK's next frame update.
    void ReadLocalUserLater(bool withToken);
};

}  // namespace citydrive
