#pragma once
#include <string>

#include "backend/PostLevelScores.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneInstance.h"
#include "platform/http/HttpError.h"
#include "platform/http/JsonRecord.h"
#include "platform/http/RequestOptions.h"

namespace citydrive {

// The score reporter: one instance survives scene loads and every caller
// posts through it (the level's points, the price of a bought vehicle).
class ServerCallbacksHandler : public Component {
  public:
    using PostLevelScores = ::citydrive::PostLevelScores;

    // Points earned in the current level; restarts at 0 whenever a score
    // reporter is created.
    static int gameScore;
    // The amount the next post sends; 0 after any successful post.
    static int lastScore;
    inline static SceneInstance<ServerCallbacksHandler> server;

    RequestOptions currentRequest;
    std::string basePath;

    ServerCallbacksHandler();

    void Awake() override;

    void SetGameServerPoints(int points);
    // Signs the points of the level being played and keeps them on disk,
    // in the frame the level is complete: a kill on the level-complete
    // panel must not cost them. The post that follows sends this body.
    // False when the store could not save it (nor the level as complete).
    static bool KeepLevelScore();
    // Posts lastScore, labelled by the level being played or, outside a
    // level, as a vehicle purchase; the body KeepLevelScore kept for the
    // same points when there is one.
    void PostMyNewScoreToServer();
    std::string GetHMACBase64Text(const std::string& text);
    void failedOnPostingScores(const HttpError& err);
};

}  // namespace citydrive
