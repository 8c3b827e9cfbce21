#pragma once
#include <functional>
#include <optional>
#include <string>

namespace citydrive::testing {

// Sets (or, with nullopt, unsets) one environment variable and calls
// `reload`, so that the settings read from it see the new value; the old
// value comes back, and `reload` runs again, on destruction.
class ScopedEnvVar {
  public:
    ScopedEnvVar(std::string name, const std::optional<std::string>& value,
                 std::function<void()> reload);
    ~ScopedEnvVar();
    ScopedEnvVar(const ScopedEnvVar&) = delete;
    ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

  private:
    void Apply(const std::optional<std::string>& value) const;

    std::string name_;
    std::optional<std::string> previous_;
    std::function<void()> reload_;
};

}  // namespace citydrive::testing
