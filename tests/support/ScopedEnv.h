#pragma once
#include <optional>
#include <string>

namespace citydrive::testing {

// Sets (or, with nullopt, unsets) one environment variable and reloads the
// build settings; the old value comes back, and is reloaded, on destruction.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    static void Apply(const std::string& name, const std::optional<std::string>& value);

    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace citydrive::testing
