#pragma once
#include <string>

namespace citydrive {

// The preference writes and reads of the level: "level" + index and
// "MyControl". One place, so the store behind them can change alone.
class LevelPrefs {
public:
    static void SetInt(const std::string& key, int value);
    static int GetInt(const std::string& key, int defaultValue = 0);
    static std::string LevelKey(int level) { return "level" + std::to_string(level); }
};

}  // namespace citydrive
