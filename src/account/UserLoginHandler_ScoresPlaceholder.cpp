#include "account/UserLoginHandler.h"

#include "platform/engine/Log.h"

namespace citydrive {

// Stands in for the score refresh until the score operations are merged;
// weak, so their definition wins.
__attribute__((weak)) void UserLoginHandler::GetUpdatedScore() { Log().debug("score refresh requested"); }

}  // namespace citydrive
