#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace citydrive::server {

// One request as the front received it, whole: the routes read it and
// never touch the connection.
struct HttpRequest {
    std::string method;
    std::string target;  // as sent, query included
    std::string path;    // decoded, without the query
    std::string query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string remoteAddress;

    // The first field of that name, case-insensitively; empty when absent.
    std::string Header(std::string_view name) const;
    // The first value of a query parameter, else of a form-encoded body field.
    std::string Param(std::string_view name) const;

    // Splits the target into path and query.
    void SetTarget(std::string_view target);
    // The target with the values of its query left out, for the log.
    static std::string LoggedTarget(std::string_view target);
};

}  // namespace citydrive::server
