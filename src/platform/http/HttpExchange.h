#pragma once
#include <cstdint>
#include <string>

namespace citydrive {

// One finished request as the observer sees it. Carries no header and no
// request body, so nothing secret reaches a transcript.
struct HttpExchange {
    std::string method;
    std::string path;     // without the query
    long statusCode = 0;  // 0 when no answer came
    std::int64_t latencyMs = 0;
    bool failed = false;  // no answer, an error status or an answer that could not be read
    // Why it failed: the transport's text, the status with a short head of the
    // body, or what could not be read. Empty when it did not fail.
    std::string reason;
};

}  // namespace citydrive
