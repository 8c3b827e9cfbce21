/*
 * Reads the trust settings from the environment, with fallbacks, on the first Get and keeps them
 * in one static object. Reload assigns into that same object, so references handed out earlier see
 * the new values.
 */
#include "platform/http/TransportSettings.h"

#include <cstdlib>

#include "BuildSettings.h"

namespace citydrive {

std::string SettingFromEnv(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // A variable set to an empty string still counts as set and replaces the fallback.
    return value != nullptr ? std::string(value) : std::string(fallback);
}

namespace {

TransportSettings Load() {
    TransportSettings s;
    s.caFile = SettingFromEnv("CITYDRIVE_CA_FILE", build::kCaFile);
    s.pinnedKeys = SettingFromEnv("CITYDRIVE_PINNED_KEYS", "");
    return s;
}

TransportSettings& Current() {
    static TransportSettings settings = Load();
    return settings;
}

}  // namespace

const TransportSettings& TransportSettings::Get() { return Current(); }

void TransportSettings::Reload() { Current() = Load(); }

}  // namespace citydrive
