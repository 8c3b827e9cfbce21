#include "backend/ServerCallbacksHandler.h"

#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "game/LevelSelection.h"
#include "platform/engine/Engine.h"
#include "platform/engine/StaticReset.h"
#include "platform/store/Prefs.h"

namespace citydrive {

int ServerCallbacksHandler::gameScore = 0;
int ServerCallbacksHandler::lastScore = 0;
Handle<ServerCallbacksHandler> ServerCallbacksHandler::server;

namespace {
const StaticReset resetServerCallbacksHandler{[] {
    ServerCallbacksHandler::gameScore = 0;
    ServerCallbacksHandler::lastScore = 0;
    ServerCallbacksHandler::server = {};
}};
}  // namespace

ServerCallbacksHandler::ServerCallbacksHandler() : basePath(GameConfig::baseUrl) {}

void ServerCallbacksHandler::Awake() {
    gameScore = 0;
    if (server) {
        Destroy(&gameObject());
        return;
    }
    server = handle<ServerCallbacksHandler>();
    DontDestroyOnLoad(gameObject());
}

void ServerCallbacksHandler::SetGameServerPoints(int points) { lastScore = points; }

void ServerCallbacksHandler::PostMyNewScoreToServer() {
    Prefs::SetInt(PreferenceKeys::kServer, lastScore);
}

}  // namespace citydrive
