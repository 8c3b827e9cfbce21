/*
 * Turns points into signed score bodies and posts them. At level completion the points are copied
 * to lastScore and the preferences, signed through ScoreRequest and parked in keptLevelBody; the
 * later post takes that body when score and type still match, and otherwise signs a new one. Score
 * and type reach the signing step only through the two preferences, so both must be written before
 * PendingBody runs.
 */
#include "backend/ServerCallbacksHandler.h"

#include <optional>
#include <utility>

#include "backend/HmacSignature.h"
#include "backend/LevelInPlay.h"
#include "backend/ScoreOutbox.h"
#include "backend/ScoreRequest.h"
#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/StaticReset.h"
#include "platform/store/Prefs.h"

namespace citydrive {

int ServerCallbacksHandler::gameScore = 0;
int ServerCallbacksHandler::lastScore = 0;

namespace {
// The body KeepLevelScore signed, until a post sends it.
std::optional<PostLevelScores> keptLevelBody;

const StaticReset resetServerCallbacksHandler{[] {
    ServerCallbacksHandler::gameScore = 0;
    ServerCallbacksHandler::lastScore = 0;
    keptLevelBody.reset();
}};

// Level 7 gives "lvl7" whatever the points; with no level in play, 500 points give "CarPurchased
// amount: 500".
std::string PendingType(int points) {
    return LevelInPlay::level ? "lvl" + std::to_string(*LevelInPlay::level)
                              : "CarPurchased amount: " + std::to_string(points);
}
}  // namespace

ServerCallbacksHandler::ServerCallbacksHandler() : basePath(GameConfig::baseUrl) {}

void ServerCallbacksHandler::Awake() {
    // Comes before the duplicate check, so a second instance that destroys itself still restarts
    // the points.
    gameScore = 0;
    if (server) {
        Destroy(&gameObject());
        return;
    }
    server = handle<ServerCallbacksHandler>();
    DontDestroyOnLoad(gameObject());
}

void ServerCallbacksHandler::SetGameServerPoints(int points) { lastScore = points; }

std::string ServerCallbacksHandler::GetHMACBase64Text(const std::string& text) {
    return ::citydrive::GetHMACBase64Text(text);
}

bool ServerCallbacksHandler::KeepLevelScore() {
    if (!LevelInPlay::level) {
        return ScoreOutbox::CanSave();
    }
    lastScore = gameScore;
    Prefs::SetInt(PreferenceKeys::kServer, lastScore);
    Prefs::SetString(PreferenceKeys::kType, PendingType(lastScore));
    bool saved = false;
    // A signing failure leaves saved false and the slot empty; a failed save still fills the slot,
    // and the post then checks the disk again.
    keptLevelBody = ScoreRequest::PendingBody(&saved);
    return saved;
}

void ServerCallbacksHandler::PostMyNewScoreToServer() {
    const std::string type = PendingType(lastScore);
    std::optional<PostLevelScores> body = std::exchange(keptLevelBody, std::nullopt);
    // A body signed for 300 points is not used once lastScore is 500; it stays in the outbox for
    // the resend.
    if (body && (body->score != lastScore || body->type != type)) {
        body.reset();
    }
    Prefs::SetInt(PreferenceKeys::kServer, lastScore);
    Prefs::SetString(PreferenceKeys::kType, type);
    if (body && !ScoreOutbox::Contains(body->signature)) {
        body.reset();  // kept and sent since, as the resend of kept bodies does
    } else if (body && !ScoreOutbox::OnDisk(body->signature)) {
        // Signed but not on disk yet: it goes once the store saves it.
        Log().error("level points not sent: they are not saved yet");
        return;
    }
    if (body) {
        // Kept already: the resend of older bodies below must not send it too.
        ScoreOutbox::MarkInFlight(body->signature);
    }
    // Older bodies first, so that the backend sees the points in order.
    ScoreRequest::ResendKept(this);

    if (!body) {
        // Signed only after ResendKept has picked its entry, so that the resend cannot pick this
        // body too.
        body = ScoreRequest::PendingBody();
    }
    if (!body) {
        return;
    }
    // The answer can arrive after this component is destroyed, so the callback holds a handle
    // instead of this.
    const Handle<ServerCallbacksHandler> self = handle<ServerCallbacksHandler>();
    ScoreRequest::Send(basePath, ToJson(*body), currentRequest, {}, [self](const HttpError& err) {
        if (ServerCallbacksHandler* reporter = self.get()) {
            reporter->failedOnPostingScores(err);
        }
    });
}

void ServerCallbacksHandler::failedOnPostingScores(const HttpError& err) {
    Log().warn("failure in sending scores");
    Log().debug("{}", err.message);
}

}  // namespace citydrive
