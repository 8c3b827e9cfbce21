#pragma once
#include "core/GameServices.h"
#include "support/PlatformFixture.h"

namespace citydrive::testing {

// The platform's fixture with the game's services handed in: its protected
// keys and its login-token provider.
class EngineFixture : public PlatformFixture {
  protected:
    EngineFixture() : PlatformFixture(ConnectGameServices) {}
};

}  // namespace citydrive::testing
