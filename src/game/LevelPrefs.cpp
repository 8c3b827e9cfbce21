#include "game/LevelPrefs.h"

#include <map>

#include "platform/engine/StaticReset.h"

namespace citydrive {

namespace {
std::map<std::string, int> values;
const StaticReset resetLevelPrefs{[] { values.clear(); }};
}  // namespace

void LevelPrefs::SetInt(const std::string& key, int value) { values[key] = value; }

int LevelPrefs::GetInt(const std::string& key, int defaultValue) {
    auto it = values.find(key);
    return it != values.end() ? it->second : defaultValue;
}

}  // namespace citydrive
