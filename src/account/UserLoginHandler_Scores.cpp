#include <optional>

#include "account/AccountCall.h"
#include "account/AuthenticatedRequest.h"
#include "account/UserLoginHandler.h"
#include "backend/BackendClock.h"
#include "backend/HmacSignature.h"
#include "backend/ScoreOutbox.h"
#include "backend/ScoreRequest.h"
#include "backend/SigningError.h"
#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/http/HttpClient.h"
#include "platform/store/Prefs.h"

namespace citydrive {

namespace {
// Repeats of a failed post, with pauses of 2, 4 and 8 seconds of game time;
// after them the body waits in the outbox for the next post or enabling.
constexpr int kMaxScoreRetries = 3;
constexpr double kFirstRetryPause = 2.0;
constexpr double kRefreshPause = 0.1;
}  // namespace

std::string UserLoginHandler::GetHMACBase64Text(const std::string& text) {
    return ::citydrive::GetHMACBase64Text(text);
}

void UserLoginHandler::GetUpdatedScore() {
    // A total read while a score post is on its way would miss its points
    // (a level's post often overlaps the menu's opening): read it after.
    if (ScoreOutbox::AnyInFlight()) {
        CITYDRIVE_INVOKE(RefreshAfterScorePosts, kRefreshPause);
        return;
    }
    currentRequest = AuthenticatedRequest(
        "GET", basePath + "user/scores?gameId=" + std::to_string(GameConfig::gameID));
    AccountCall<HttpResponse>(*this, currentRequest, "score refresh failed",
                              [](UserLoginHandler* /*account*/, HttpResponse& response) {
                                  // Read at every login, before a level is played: the first
                                  // body is then signed by the backend's clock already.
                                  BackendClock::Learn(response.headers);
                                  const auto total = FromJsonText<GetTotalScores>(response.text);
                                  Prefs::SetInt(PreferenceKeys::kNumCoins, total.score);
                              });
}

void UserLoginHandler::RefreshAfterScorePosts() {
    // After a logout meanwhile the next login reads the total itself.
    if (GameConfig::isLoggedIn) {
        GetUpdatedScore();
    }
}

void UserLoginHandler::PostScoreToServer(int score, const std::string& type) {
    Log().info("Score to post: {}", score);
    Prefs::SetInt(PreferenceKeys::kNumCoins, Prefs::GetInt(PreferenceKeys::kNumCoins) + score);
    Prefs::SetInt(PreferenceKeys::kServer, 0);
    Prefs::SetInt(PreferenceKeys::kServer, score);
    Prefs::SetString(PreferenceKeys::kType, "");
    Prefs::SetString(PreferenceKeys::kType, type);
    PostScoresLevels();
}

void UserLoginHandler::PostScoresLevels() {
    CancelInvoke("SendScoresLevels");
    scoreRetries_ = 0;
    ScoreRequest::ResendKept(this);

    const std::optional<PostLevelScores> body = ScoreRequest::PendingBody();
    if (!body) {
        return;
    }
    scoreBody_ = ToJson(*body);
    scoreSignature_ = body->signature;
    scoreBodyKept_ = ScoreOutbox::Contains(scoreSignature_);
    SendScoresLevels();
}

void UserLoginHandler::SendScoresLevels() {
    const std::string signature = scoreSignature_;
    // Another send of the same body is on its way, or one has settled it.
    if (ScoreOutbox::InFlight(signature) || (scoreBodyKept_ && !ScoreOutbox::Contains(signature))) {
        return;
    }
    const Handle<UserLoginHandler> self = handle<UserLoginHandler>();
    ScoreRequest::Send(
        basePath, scoreBody_, currentRequest,
        [self] {
            if (UserLoginHandler* account = self.get()) {
                account->GetUpdatedScore();
            }
        },
        [self](const HttpError& err) {
            if (UserLoginHandler* account = self.get()) {
                account->failedOnPostingScores(err);
            }
        });
}

void UserLoginHandler::failedOnPostingScores(const HttpError& err) {
    Log().warn("failure in sending scores");
    Log().debug("{}", err.message);
    if (scoreRetries_ >= kMaxScoreRetries) {
        Log().warn("score post stopped after {} repeats; it waits for the next post",
                   kMaxScoreRetries);
        return;
    }
    const double pause = kFirstRetryPause * static_cast<double>(1 << scoreRetries_);
    ++scoreRetries_;
    CITYDRIVE_INVOKE(SendScoresLevels, pause);
}

}  // namespace citydrive
