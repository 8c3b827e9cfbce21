#pragma once
#include <string>

#include "platform/http/AnswerHeaders.h"

namespace citydrive {

// The raw answer that a GET yields.
struct HttpResponse {
    long statusCode = 0;
    std::string text;
    AnswerHeaders headers;
};

}  // namespace citydrive
