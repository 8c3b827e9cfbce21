#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace citydrive {

// Short static access to the current preference store for game code. Text
// reads and writes of the protected keys go through ProtectedValues, so no
// caller can store a secret in the clear by taking the short road.
class Prefs {
  public:
    static std::int32_t GetInt(std::string_view key, std::int32_t def = 0);
    static float GetFloat(std::string_view key, float def = 0.f);
    static std::string GetString(std::string_view key, std::string_view def = "");
    static void SetInt(std::string_view key, std::int32_t value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
};

}  // namespace citydrive
