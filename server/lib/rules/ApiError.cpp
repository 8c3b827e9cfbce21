#include "rules/ApiError.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

namespace citydrive::server {

namespace {
constexpr std::array<std::size_t, 7> kClassifiedLengths = {39, 40, 44, 45, 77, 93, 165};
}

bool ApiError::IsClassifiedLength(std::size_t length) {
    return std::find(kClassifiedLengths.begin(), kClassifiedLengths.end(), length) !=
           kClassifiedLengths.end();
}

ApiError ApiError::Of(int status, const std::string& message) {
    std::string text = message;
    std::string body = nlohmann::ordered_json{{"code", status}, {"message", text}}.dump();
    // A generic refusal that happened to match a classified length would be
    // shown to the player as the wrong account error.
    while (IsClassifiedLength(body.size())) {
        text += '.';
        body = nlohmann::ordered_json{{"code", status}, {"message", text}}.dump();
    }
    return ApiError(status, std::move(body));
}

}  // namespace citydrive::server
