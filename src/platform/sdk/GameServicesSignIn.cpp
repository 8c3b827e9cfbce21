/*
 * Simulates a sign-in whose outcome is configured beforehand and delivered later by a frame
 * update. Calls must come in order: InitializeInstance, then Activate, then AuthenticateLocalUser,
 * and the last two throw when their predecessor is missing. Requests and queued actions only
 * collect in the shared state until FrameUpdate settles them. The e-mail and token getters read
 * that state and return empty strings until an authentication has succeeded.
 */
#include "platform/sdk/GameServicesSignIn.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/base/Log.h"
#include "platform/engine/StaticReset.h"
#include "platform/sdk/SdkFrameUpdate.h"

namespace citydrive {

namespace {
struct State {
    std::string accountEmail;
    std::string accountSubject;
    GameServicesSignIn::TokenIssuer issuer;
    GameServicesSignIn::Behaviour behaviour;
    bool initialized = false;
    bool requestEmail = false;
    bool activated = false;
    bool debugLog = false;
    bool authenticated = false;
    std::string idToken;
    int authentications = 0;
    std::vector<std::function<void()>> queue;
    std::vector<std::function<void(bool)>> pendingCallbacks;
};
State state;
// Assigning a fresh State also drops queued actions and callbacks without running them.
const StaticReset resetGameServicesSignIn{[] { state = {}; }};

void Authenticate() {
    bool success = false;
    switch (state.behaviour.outcome) {
        case GameServicesSignIn::Outcome::SignIn:
            // Either an e-mail or a subject is enough to count as an account; with both empty the
            // sign-in does not succeed.
            success = !state.accountEmail.empty() || !state.accountSubject.empty();
            break;
        case GameServicesSignIn::Outcome::Cancel:
            if (state.debugLog) {
                Log().info("sign-in SDK: the player cancelled the sign-in");
            }
            break;
        case GameServicesSignIn::Outcome::Fail:
            if (state.debugLog) {
                Log().info("sign-in SDK: the sign-in failed");
            }
            break;
    }
    state.authenticated = success;
    // The token is issued once, here, so a later SetAccount does not change it, although the
    // e-mail getters would then show the new address. Without an issuer the sign-in still
    // succeeds, with an empty token.
    state.idToken = success && state.issuer ? state.issuer(state.accountEmail, state.accountSubject)
                                            : std::string();
    if (state.debugLog) {
        Log().info("sign-in SDK: authentication {}", success ? "succeeded" : "did not succeed");
    }
}

// The SDK's frame update: a requested authentication completes first, then
// the queued actions run, then the authentication callbacks.
void FrameUpdate() {
    // careful: an action or callback may queue more; those wait for the next update.
    std::vector<std::function<void(bool)>> callbacks = std::exchange(state.pendingCallbacks, {});
    std::vector<std::function<void()>> due = std::exchange(state.queue, {});
    // One authentication serves all waiting callbacks: three requests before an update give one
    // Authenticate call and three callbacks, while the request count rises by three.
    if (!callbacks.empty()) {
        Authenticate();
    }
    for (auto& action : due) {
        action();
    }
    for (auto& callback : callbacks) {
        if (callback) {
            // The flag is read at this moment, so if a queued action has just called SignOut, the
            // callbacks receive false.
            callback(state.authenticated);
        }
    }
}

// Three conditions must hold: a successful sign-in, an e-mail request made through
// InitializeInstance, and a source set to supply it.
std::string Email(bool supplied) {
    return state.authenticated && state.requestEmail && supplied ? state.accountEmail
                                                                 : std::string();
}
}  // namespace

void GameServicesSignIn::SetAccount(std::string email, std::string subject) {
    state.accountEmail = std::move(email);
    state.accountSubject = std::move(subject);
}

void GameServicesSignIn::SetTokenIssuer(TokenIssuer issuer) { state.issuer = std::move(issuer); }
void GameServicesSignIn::SetBehaviour(Behaviour behaviour) {
    state.behaviour = std::move(behaviour);
}

GameServicesSignIn::ClientConfiguration GameServicesSignIn::BuildConfiguration(
    bool enableSavedGames, bool requestEmail) {
    return {enableSavedGames, requestEmail};
}

void GameServicesSignIn::InitializeInstance(const ClientConfiguration& configuration) {
    state.initialized = true;
    state.requestEmail = configuration.requestEmail;
}

void GameServicesSignIn::SetDebugLogEnabled(bool enabled) { state.debugLog = enabled; }

void GameServicesSignIn::Activate() {
    if (!state.initialized) {
        throw std::runtime_error("the sign-in SDK is not initialised");
    }
    // Checked after initialisation, so the configured error shows only on an initialised SDK.
    // Throwing leaves `activated` as it was.
    if (!state.behaviour.activationError.empty()) {
        throw std::runtime_error(state.behaviour.activationError);
    }
    state.activated = true;
}

void GameServicesSignIn::AuthenticateLocalUser(std::function<void(bool)> callback) {
    if (!state.activated) {
        throw std::runtime_error("the sign-in SDK is not the active social platform");
    }
    // Counts accepted requests whatever their outcome; a call rejected above is not counted.
    ++state.authentications;
    SdkFrameUpdate::Ensure("game-services sign-in", FrameUpdate);
    state.pendingCallbacks.push_back(std::move(callback));
}

std::string GameServicesSignIn::PlatformUserEmail() {
    return Email(state.behaviour.platformSuppliesEmail);
}
std::string GameServicesSignIn::PlatformIdToken() {
    return state.authenticated ? state.idToken : std::string();
}
std::string GameServicesSignIn::LocalUserEmail() {
    return Email(state.behaviour.localUserSuppliesEmail);
}
std::string GameServicesSignIn::LocalUserIdToken() { return PlatformIdToken(); }
bool GameServicesSignIn::IsAuthenticated() { return state.authenticated; }

void GameServicesSignIn::RunOnGameThread(std::function<void()> action) {
    SdkFrameUpdate::Ensure("game-services sign-in", FrameUpdate);
    state.queue.push_back(std::move(action));
}

// Also deactivates the SDK, so Activate must be called again before the next authentication. The
// initialised flag and the e-mail request survive, so InitializeInstance need not be repeated.
void GameServicesSignIn::SignOut() {
    state.authenticated = false;
    state.idToken.clear();
    state.activated = false;
    if (state.debugLog) {
        Log().info("sign-in SDK: signed out");
    }
}

int GameServicesSignIn::authenticationCount() { return state.authentications; }

}  // namespace citydrive
