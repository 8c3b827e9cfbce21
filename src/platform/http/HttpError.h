#pragma once
#include <string>

#include "platform/http/AnswerHeaders.h"

namespace citydrive {

// What a failure continuation receives. After a transport failure or an HTTP
// error status: the transport's text, the status (0 when no answer came) and
// the answer's body. After an unreadable answer or a failing success
// continuation: the message only. The headers of the answer, when one came.
struct HttpError {
    std::string message;
    long statusCode = 0;
    std::string responseText;
    AnswerHeaders headers;
};

}  // namespace citydrive
