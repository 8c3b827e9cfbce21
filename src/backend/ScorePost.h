#pragma once
#include <cstdint>
#include <string>

#include "platform/http/JsonRecord.h"
#include "platform/http/RequestOptions.h"

namespace citydrive {

// How a signed score body travels: the request around it, and what its
// answer means for it.
class ScorePost {
  public:
    enum class Verdict {
        Acknowledged,  // recorded now or before: the body is done
        Retry,         // no answer, a server fault or a token problem: send it again later
        Refused,       // the backend will never take this body
    };

    // The backend's answer to a score post, success and refusal alike:
    // {"code":200,"message":"Score recorded"}, {"code":400,"message":"..."}.
    struct Answer {
        std::int32_t code = 0;
        std::string message;
        CITYDRIVE_RECORD(Answer, code, message)
    };

    // POST basePath + "user/scores" with the login token read now; error
    // statuses reach the success continuation, which judges them.
    static RequestOptions Options(const std::string& basePath, Json body);

    // Only the backend's own answers settle a body: a success status with
    // its success record, or a refusal that names the same status. Anything
    // else (an empty object, a proxy's page, a success status carrying an
    // error code) says nothing about the body, which is sent again.
    static Verdict Judge(long statusCode, const Answer& answer);
};

}  // namespace citydrive
