#pragma once
#include <cstdint>
#include <optional>
#include <string>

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

    // Signs the pending score ("server", "type") as stored, with a fresh
    // timestamp, and logs the text. Throws SigningError.
    static SignedText SignPending();

    // The body record (PostLevelScores of either class) for a signed text.
    template <class Body>
    static Body BodyFor(const SignedText& signedText, std::int32_t score, const std::string& type,
                        std::int32_t gameId) {
        Body body;
        body.score = score;
        body.type = type;
        body.signature = signedText.Signature();
        body.timestamp = signedText.Timestamp();
        body.gameId = gameId;
        body.message = signedText.Text();
        return body;
    }

    // The pending score as a signed body, kept in the outbox before it is
    // sent; nothing when signing is impossible (logged).
    template <class Body>
    static std::optional<Body> PendingBody() {
        const std::optional<SignedText> signedText = TrySignPending();
        if (!signedText) {
            return std::nullopt;
        }
        Body body = BodyFor<Body>(*signedText, PendingScore(), PendingType(), GameId());
        KeepInOutbox(ToJson(body));
        return body;
    }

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
    static std::optional<SignedText> TrySignPending();
    static std::int32_t PendingScore();
    static std::string PendingType();
    static std::int32_t GameId();
    static void KeepInOutbox(const Json& body);
};

}  // namespace citydrive
