#pragma once
#include <string>

#include "platform/http/JsonRecord.h"
#include "platform/http/RequestOptions.h"

namespace citydrive {

// How a signed score body travels: the request around it, and what the
// status of its answer means for it.
class ScorePost {
  public:
    enum class Verdict {
        Acknowledged,  // recorded now or before: the body is done
        Retry,         // no answer, a server fault or a token problem: send it again later
        Refused,       // the backend will never take this body
    };

    // POST basePath + "user/scores" with the login token read now; error
    // statuses reach the success continuation, which judges them.
    static RequestOptions Options(const std::string& basePath, Json body);

    static Verdict Judge(long statusCode);
};

}  // namespace citydrive
