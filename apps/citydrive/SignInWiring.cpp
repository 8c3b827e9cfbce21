/*
 * Connects the in-process backend's identity key and client id to the game's sign-in, which then
 * issues tokens valid for one hour.
 */
#include "SignInWiring.h"

#include <chrono>

#include "BackendSession.h"
#include "platform/sdk/GameServicesSignIn.h"
#include "service/EmbeddedServer.h"
#include "tokens/IdentityToken.h"

namespace citydrive {

void ConnectSignIn(BackendSession& session) {
    server::EmbeddedServer* backend = session.server();
    if (backend == nullptr) {
        return;
    }
    // Copied into the issuer, so it does not refer to the session.
    const std::string key = backend->IdentityKey();
    const std::string client = backend->WebClientId();
    GameServicesSignIn::SetTokenIssuer(
        [key, client](const std::string& email, const std::string& sub) {
            return server::IssueIdentityToken(key, client, email, sub, std::chrono::hours(1));
        });
}

}  // namespace citydrive
