#pragma once
#include <functional>
#include <optional>
#include <string>

#include "backend/PostLevelScores.h"
#include "backend/ScorePost.h"
#include "backend/SignedText.h"
#include "platform/engine/Component.h"
#include "platform/http/HttpError.h"
#include "platform/http/JsonRecord.h"
#include "platform/http/RecordAnswer.h"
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
    // sent; nothing when signing is impossible (logged). A body the store
    // could not save stays kept for the store's next save, and is not to be
    // sent before: without `saved` it is not given, with it `saved` says so.
    static std::optional<PostLevelScores> PendingBody(bool* saved = nullptr);

    // Sends a signed body; the request goes into `sent` (the poster's
    // currentRequest). `delivered` runs once the backend acknowledged it,
    // `failed` on any other outcome, at once while the backend's Retry-After
    // holds score posts back (nothing is sent then).
    static void Send(const std::string& basePath, const Json& body, RequestOptions& sent,
                     const OnDelivery& delivered, const OnFailure& failed);

    // Sends the kept bodies of the account logged in now again, oldest
    // first and one at a time: each delivered or refused one is followed by
    // the next; after a failure the next try waits a pause of game time that
    // doubles up to kMaxResendPause, held by `scheduler`'s Invoke (the last
    // one given, else the persistent score reporter). While one is on its way
    // or a pause runs, a call does nothing. Nothing is sent without a login
    // token; bodies past the backend's replay window are dropped.
    static void ResendKept(Component* scheduler = nullptr);
    static constexpr double kFirstResendPause = 2.0;
    static constexpr double kMaxResendPause = 120.0;

    // The shared success steps: the body leaves the outbox, and the pending
    // score is cleared when it is the one the body carried. Any answer but
    // the backend's own success throws, so that the failure continuation
    // runs although the answer was read.
    static void Succeeded(const Json& body, const RecordAnswer<ScorePost::Answer>& answer);
    // The shared failure steps: the body stays kept (only the backend's own
    // refusal drops it, in Succeeded); the head of the answer's text goes to
    // the log.
    static void Failed(const std::string& signature, const HttpError& err);

  private:
    static void SendNextKept();
    static void KeptBodyFailed(const std::string& signature);
};

}  // namespace citydrive
