#pragma once
#include <optional>
#include <string>

#include "backend/ServerCallbacksHandler.h"
#include "backend/SignedText.h"
#include "platform/http/HttpError.h"
#include "platform/http/JsonRecord.h"
#include "platform/http/RequestOptions.h"

namespace citydrive {

// What the two score posts share: the signed text of the pending score, the
// request around a body, and how an answer's status is judged.
class ScoreRequest {
public:
    enum class Verdict {
        Acknowledged,  // recorded now or before: the body is done
        Retry,         // no answer, a server fault or a token problem: send it again later
        Refused,       // the backend will never take this body
    };

    // The pending score as a signed body, kept in the outbox before it is
    // sent; nothing when signing is impossible (logged).
    static std::optional<ServerCallbacksHandler::PostLevelScores> PendingBody();

    // POST basePath + "user/scores" with the login token read now.
    static RequestOptions Options(const std::string& basePath, Json body);

    static Verdict Judge(long statusCode);

    // The shared success steps of both posts: the body leaves the outbox
    // and the pending score is cleared. A refusal throws, so that the
    // failure continuation runs although the answer was read.
    static void Succeeded(const std::string& signature, long statusCode);
    // The shared failure steps: the outbox learns of it; the answer's text
    // goes to the log.
    static void Failed(const std::string& signature, const HttpError& err);

private:
    // Signs the pending score ("server", "type") as stored, with a fresh
    // timestamp, and logs the text. Throws SigningError.
    static SignedText SignPending();
};

}  // namespace citydrive
