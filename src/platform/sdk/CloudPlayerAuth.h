#pragma once
#include <memory>
#include <string>

namespace citydrive {

// Stand-in for the cloud player-authentication SDK. Its initialisation is
// asynchronous: it finishes at a later SDK frame update, successfully unless
// a test or the demo set a failure.
class CloudPlayerAuth {
  public:
    struct Initialization {
        bool done = false;
        bool failed = false;
        std::string error;
    };

    // Starts the initialisation; poll (or WaitUntil) the result's `done`.
    static std::shared_ptr<const Initialization> InitializeAsync();
    // "Uninitialized", "Initializing", "Initialized" or "Failed".
    static std::string State();
    // Signs the player out; kept credentials let the next start sign in again.
    static void SignOut(bool clearCredentials);

    static bool signedIn();
    static bool credentialsKept();

    // Configuration of the stand-in.
    static void SetInitializationFailure(std::string error);  // empty: succeed
    static void SetInitializationFrames(int frames);          // frames until done, at least 1
};

}  // namespace citydrive
