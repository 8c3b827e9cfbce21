/*
 * Changes one environment variable for an object's lifetime, then puts its earlier state back,
 * reloading the settings after both changes.
 */
#include "support/ScopedEnv.h"

#include <cstdlib>

#include "core/Settings.h"

namespace citydrive::testing {

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    // Read before Apply changes it; if the variable was unset, previous_ stays empty and the
    // destructor unsets it again.
    if (const char* old = std::getenv(name_.c_str())) {
        previous_ = old;
    }
    Apply(name_, value);
}

ScopedEnv::~ScopedEnv() { Apply(name_, previous_); }

void ScopedEnv::Apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
    Settings::Reload();
}

}  // namespace citydrive::testing
