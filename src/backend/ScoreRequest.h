#pragma once
#include <functional>
#include <optional>
#include <string>

#include "backend/PostLevelScores.h"
#include "backend/SignedText.h"
#include "platform/http/HttpError.h"
#include "platform/http/JsonRecord.h"
#include "platform/http/RequestOptions.h"

namespace citydrive {

// The one sending path of score bodies, which both score posts go through:
// the pending score signed and kept in the outbox before it leaves, kept
// bodies sent again, and each answer settling the outbox and the pending
// score. The posts add only their own steps.
class ScoreRequest {
public:
    using OnDelivery = std::function<void()>;
    using OnFailure = std::function<void(const HttpError&)>;

    // The pending score as a signed body, kept in the outbox before it is
    // sent; nothing when signing is impossible (logged).
    static std::optional<PostLevelScores> PendingBody();

    // Sends a signed body; the request goes into `sent` (the poster's
    // currentRequest). `delivered` runs once the backend acknowledged it,
    // `failed` on any other outcome.
    static void Send(const std::string& basePath, const Json& body, RequestOptions& sent,
                     const OnDelivery& delivered, const OnFailure& failed);

    // Sends again every kept body of the account logged in now that is not
    // already on its way. Nothing is sent without a login token.
    static void ResendKept();

    // The shared success steps: the body leaves the outbox, and the pending
    // score is cleared when it is the one the body carried. A refusal
    // throws, so that the failure continuation runs although the answer was
    // read.
    static void Succeeded(const Json& body, long statusCode);
    // The shared failure steps: the outbox learns of it; the answer's text
    // goes to the log.
    static void Failed(const std::string& signature, const HttpError& err);

private:
    // Signs the pending score ("server", "type") as stored, with a fresh
    // timestamp, and logs the text. Throws SigningError.
    static SignedText SignPending();
};

}  // namespace citydrive
