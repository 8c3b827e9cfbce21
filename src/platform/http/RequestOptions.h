#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "platform/http/JsonRecord.h"

namespace citydrive {

// One request handed to the HttpClient, built by the caller on the spot.
struct RequestOptions {
    std::string uri;  // full address, sent as it stands
    // "GET", "POST" or "PUT", or empty; a request sent through another verb
    // than the one it names is refused unsent.
    std::string method;
    std::map<std::string, std::string> headers;
    std::optional<Json> body;  // sent as JSON by POST and PUT
    // On: an answer with an error status goes to the success continuation.
    bool ignoreHttpErrors = false;
    // On: a body is sent only after the server's "100 Continue".
    bool useHttpContinue = false;

    // Client options the game leaves at their defaults.
    std::map<std::string, std::string> params;         // extra query parameters
    std::optional<std::chrono::milliseconds> timeout;  // none: the client's deadline
    std::string contentType = "application/json";

    template <class T>
    void SetBody(const T& record) {
        body = ToJson(record);
    }
};

}  // namespace citydrive
