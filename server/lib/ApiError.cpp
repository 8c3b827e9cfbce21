/*
 * Builds an API error whose JSON body repeats the status as code beside the message.
 */
#include "ApiError.h"

#include <nlohmann/json.hpp>

namespace citydrive::server {

ApiError ApiError::Of(int status, const std::string& message) {
    nlohmann::ordered_json body = {{"code", status}, {"message", message}};
    return ApiError(status, body.dump());
}

}  // namespace citydrive::server
