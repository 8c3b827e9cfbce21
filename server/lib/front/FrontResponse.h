#pragma once
#include <string>
#include <utility>
#include <vector>

namespace citydrive::server {

// An answer before the front frames it: status, body and the headers a
// route adds; the front sets the length and the connection fields.
struct FrontResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace citydrive::server
