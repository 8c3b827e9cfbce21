/*
 * Registers the protected preference keys and the source of the login token with the platform
 * layer.
 */
#include "core/GameServices.h"

#include <string>
#include <vector>

#include "core/PreferenceKeys.h"
#include "platform/http/HttpClient.h"
#include "platform/store/ProtectedValues.h"

namespace citydrive {

void ConnectGameServices() {
    ProtectedValues::SetProtectedKeys(std::vector<std::string>(PreferenceKeys::kProtected.begin(),
                                                               PreferenceKeys::kProtected.end()));
    // The token is read whenever the lambda runs, so a later login needs no new registration.
    HttpClient::Shared().SetJwtProvider(
        [] { return ProtectedValues::GetString(PreferenceKeys::kIdToken); });
}

}  // namespace citydrive
