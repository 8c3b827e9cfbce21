#pragma once
#include <string>

#include "platform/http/HttpClient.h"
#include "platform/http/RequestOptions.h"

namespace citydrive {

// A call of the account controller to the backend: the logged-in player's
// "jwt" header (empty when nobody is logged in), error statuses to the
// failure continuation, and a body held back until "100 Continue".
inline RequestOptions AuthenticatedRequest(std::string method, std::string uri) {
    RequestOptions options;
    options.uri = std::move(uri);
    options.method = std::move(method);
    options.headers = HttpClient::Shared().JwtHeader();
    options.ignoreHttpErrors = false;
    options.useHttpContinue = true;
    return options;
}

template <class T>
RequestOptions AuthenticatedRequest(std::string method, std::string uri, const T& body) {
    RequestOptions options = AuthenticatedRequest(std::move(method), std::move(uri));
    options.SetBody(body);
    return options;
}

}  // namespace citydrive
