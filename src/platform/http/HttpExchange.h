#pragma once
#include <cstdint>
#include <string>

namespace citydrive {

// One finished request as the observer sees it. Carries no header and no
// body, so nothing secret reaches a transcript.
struct HttpExchange {
    std::string method;
    std::string path;     // without the query
    long statusCode = 0;  // 0 when no answer came
    std::int64_t latencyMs = 0;
    bool failed = false;  // no answer, or an error status
};

}  // namespace citydrive
