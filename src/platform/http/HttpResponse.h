#pragma once
#include <string>

namespace citydrive {

// The raw answer that a GET yields.
struct HttpResponse {
    long statusCode = 0;
    std::string text;
};

}  // namespace citydrive
