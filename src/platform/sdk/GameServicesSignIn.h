#pragma once
#include <functional>
#include <string>

namespace citydrive {

// Stand-in for the game-services sign-in SDK: a local account configured by
// the demo or a test, signed in on request, whose ID tokens come from an
// issuer (the development identity service that the backend trusts). It can
// be set to cancel, to fail, to supply no e-mail or to throw on activation,
// so that every branch of the game's sign-in can be reached.
//
// The SDK's frame update first completes a requested authentication, then
// runs the actions queued with RunOnGameThread, then the authentication
// callbacks.
class GameServicesSignIn {
  public:
    struct ClientConfiguration {
        bool enableSavedGames = false;
        bool requestEmail = false;
    };

    enum class Outcome { SignIn, Cancel, Fail };

    // How the stand-in behaves.
    struct Behaviour {
        Outcome outcome = Outcome::SignIn;
        bool platformSuppliesEmail = true;
        bool localUserSuppliesEmail = true;
        // Non-empty: activating the SDK throws std::runtime_error with it.
        std::string activationError;
    };

    // The ID token for an e-mail and an account subject.
    using TokenIssuer =
        std::function<std::string(const std::string& email, const std::string& subject)>;

    // ---- Configuration of the stand-in ----
    static void SetAccount(std::string email, std::string subject);
    static void SetTokenIssuer(TokenIssuer issuer);
    static void SetBehaviour(Behaviour behaviour);

    // ---- The SDK's operations ----
    static ClientConfiguration BuildConfiguration(bool enableSavedGames, bool requestEmail);
    static void InitializeInstance(const ClientConfiguration& configuration);
    static void SetDebugLogEnabled(bool enabled);
    // Makes the SDK the engine's social platform; needs InitializeInstance.
    static void Activate();
    // Authenticates the local user; needs Activate. The callback receives
    // the success flag once, at the next frame update.
    static void AuthenticateLocalUser(std::function<void(bool)> callback);
    // What the platform instance and the local-user object report; empty
    // while no one is signed in or when the e-mail is not supplied.
    static std::string PlatformUserEmail();
    static std::string PlatformIdToken();
    static std::string LocalUserEmail();
    static std::string LocalUserIdToken();
    static bool IsAuthenticated();
    // Queues an action for the SDK's next frame update.
    static void RunOnGameThread(std::function<void()> action);
    static void SignOut();

    // For tests: how many authentications were asked for.
    static int authenticationCount();
};

}  // namespace citydrive
