#pragma once
#include <string>

#include "HttpResponse.h"

namespace citydrive::server {

// The console's answers beside its pages.
struct ConsoleReply {
    static HttpResponse Html(int status, std::string body) {
        HttpResponse response;
        response.status = status;
        response.body = std::move(body);
        response.contentType = "text/html; charset=utf-8";
        return response;
    }
    // After a form: the browser asks for `to` anew (a reload repeats nothing).
    static HttpResponse Redirect(const std::string& to) {
        HttpResponse response = Html(303, "");
        response.headers.emplace_back("Location", to);
        return response;
    }
    static HttpResponse Plain(int status, const std::string& text) {
        HttpResponse response;
        response.status = status;
        response.body = text + "\n";
        response.contentType = "text/plain; charset=utf-8";
        return response;
    }
};

}  // namespace citydrive::server
