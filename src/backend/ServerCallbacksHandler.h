#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace citydrive {

// The score reporter: survives scene loads, one instance at most.
class ServerCallbacksHandler : public Component {
public:
    // Points earned in the current level.
    static int gameScore;
    // Points waiting to be posted.
    static int lastScore;
    static Handle<ServerCallbacksHandler> server;
};

}  // namespace citydrive
