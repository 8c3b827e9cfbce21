/*
 * Each call looks up the current store afresh, so nothing here holds on to a store that has been
 * replaced. Numbers, presence checks and deletions go straight to PreferenceStore, while text
 * passes through ProtectedValues, which consults its list of protected keys.
 */
#include "platform/store/Prefs.h"

#include "platform/store/PreferenceStore.h"
#include "platform/store/ProtectedValues.h"

namespace citydrive {

std::int32_t Prefs::GetInt(std::string_view key, std::int32_t def) {
    return PreferenceStore::Current().GetInt(key, def);
}

float Prefs::GetFloat(std::string_view key, float def) {
    return PreferenceStore::Current().GetFloat(key, def);
}

std::string Prefs::GetString(std::string_view key, std::string_view def) {
    return ProtectedValues::GetString(key, def);
}

void Prefs::SetInt(std::string_view key, std::int32_t value) {
    PreferenceStore::Current().SetInt(key, value);
}

void Prefs::SetFloat(std::string_view key, float value) {
    PreferenceStore::Current().SetFloat(key, value);
}

void Prefs::SetString(std::string_view key, std::string_view value) {
    ProtectedValues::SetString(key, value);
}

// Tells of presence only: a protected value that no longer decrypts still counts, though GetString
// gives empty text for it.
bool Prefs::HasKey(std::string_view key) { return PreferenceStore::Current().HasKey(key); }

void Prefs::DeleteKey(std::string_view key) { PreferenceStore::Current().DeleteKey(key); }

void Prefs::DeleteAll() { PreferenceStore::Current().DeleteAll(); }

}  // namespace citydrive
