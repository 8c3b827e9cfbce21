/*
 * Writes one log line per failed call at the caller's level, passing the answer's body through
 * BodyHead first.
 */
#include "account/AccountCall.h"

#include "platform/base/Log.h"
#include "platform/http/BodyHead.h"

namespace citydrive {

void LogCallFailure(const CallLog& log, const HttpError& error) {
    Log().log(log.level, "{}: {} (status {}): {}", log.what, error.message, error.statusCode,
              BodyHead(error.responseText));
}

}  // namespace citydrive
