/*
 * Forwards level preferences straight to Prefs, which holds the values; nothing is cached here.
 */
#include "game/LevelPrefs.h"

#include "platform/store/Prefs.h"

namespace citydrive {

void LevelPrefs::SetInt(const std::string& key, int value) { Prefs::SetInt(key, value); }

int LevelPrefs::GetInt(const std::string& key, int defaultValue) { return Prefs::GetInt(key, defaultValue); }

}  // namespace citydrive
