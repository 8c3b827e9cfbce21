#include "backend/ServerCallbacksHandler.h"

#include "platform/engine/StaticReset.h"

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

}  // namespace citydrive
