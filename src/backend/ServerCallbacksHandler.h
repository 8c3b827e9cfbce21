#pragma once
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace citydrive {

// The score reporter: one instance survives scene loads and every caller
// posts through it (the level's points, the price of a bought vehicle).
class ServerCallbacksHandler : public Component {
public:
    // Points earned in the current level; restarts at 0 whenever a score
    // reporter is created.
    static int gameScore;
    // The amount the next post sends; 0 after any successful post.
    static int lastScore;
    static Handle<ServerCallbacksHandler> server;

    std::string basePath;

    ServerCallbacksHandler();

    void Awake() override;

    void SetGameServerPoints(int points);
    void PostMyNewScoreToServer();
};

}  // namespace citydrive
