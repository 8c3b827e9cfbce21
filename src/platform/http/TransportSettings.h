#pragma once
#include <string>

namespace citydrive {

// The HTTP client's trust settings, each overridable for one run by its
// environment variable. Read once, on first use.
struct TransportSettings {
    std::string caFile;      // CITYDRIVE_CA_FILE: an extra CA bundle trusted for the backend
    std::string pinnedKeys;  // CITYDRIVE_PINNED_KEYS: curl's sha256// list

    static const TransportSettings& Get();
    static void Reload();
};

// The environment variable `name` if it is set, else `fallback`.
std::string SettingFromEnv(const char* name, const char* fallback);

}  // namespace citydrive
