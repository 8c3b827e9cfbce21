#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Crypto.h"

namespace citydrive {

class PreferenceStore;

// The one access to the secret preference values of the current store,
// whose keys the game hands in once at start (SetProtectedKeys). They are kept
// encrypted with AES-256-GCM, the key name bound in as additional data, under
// a 32-byte key in "prefs.key" beside the store (mode 0600, made on first
// use); an in-memory store keeps its key in memory.
//
// A plain value found under a protected key, written before protection
// existed, is read as it is and protected at its next write. A value that
// does not decrypt reads as empty. Other keys pass through unencrypted.
// Main thread only: the key is loaded lazily without a lock.
class ProtectedValues {
  public:
    static constexpr std::string_view kPrefix = "enc:v1:";
    static constexpr std::string_view kKeyFileName = "prefs.key";
    // Which keys hold secrets. Until it is called, none does.
    static void SetProtectedKeys(std::vector<std::string> keys);
    static bool IsProtectedKey(std::string_view key);
    // Whether `stored` is in the encrypted form (carries the prefix).
    static bool IsSealed(std::string_view stored);

    static std::string GetString(std::string_view key, std::string_view def = "");
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);

    // Where the key of a store in `dataDir` lives.
    static std::filesystem::path KeyFilePath(const std::filesystem::path& dataDir);

    // Reads the key file of `store` when there is one, so that a broken key
    // file stops the store from opening rather than a later read. Throws
    // StoreError.
    static void LoadExistingKey(PreferenceStore& store);

  private:
    // The key of `store`, made (and for a store on disk, saved) on first use.
    static const crypto::Bytes& KeyOf(PreferenceStore& store);
};

}  // namespace citydrive
