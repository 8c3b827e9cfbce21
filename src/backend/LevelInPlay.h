#pragma once
#include <optional>

namespace citydrive {

// The level being played, while its level controller is enabled; a score
// posted meanwhile is labelled with it.
struct LevelInPlay {
    static std::optional<int> level;
};

}  // namespace citydrive
