#pragma once
#include <optional>
#include <string>
#include <utility>

#include "core/Settings.h"
#include "support/ScopedEnvVar.h"

namespace citydrive::testing {

// One environment variable set for a scope, the game's build settings
// reloaded around it.
class ScopedEnv : public ScopedEnvVar {
  public:
    ScopedEnv(std::string name, const std::optional<std::string>& value)
        : ScopedEnvVar(std::move(name), value, [] { Settings::Reload(); }) {}
};

}  // namespace citydrive::testing
