#pragma once
#include <string>

#include "front/FrontResponse.h"

namespace citydrive::server {

// The console's answers beside its pages.
struct ConsoleReply {
    static FrontResponse Html(int status, std::string body) {
        FrontResponse response;
        response.status = status;
        response.body = std::move(body);
        response.contentType = "text/html; charset=utf-8";
        return response;
    }
    // After a form: the browser asks for `to` anew (a reload repeats nothing).
    static FrontResponse Redirect(const std::string& to) {
        FrontResponse response = Html(303, "");
        response.headers.emplace_back("Location", to);
        return response;
    }
    static FrontResponse Plain(int status, const std::string& text) {
        FrontResponse response;
        response.status = status;
        response.body = text + "\n";
        response.contentType = "text/plain; charset=utf-8";
        return response;
    }
};

}  // namespace citydrive::server
