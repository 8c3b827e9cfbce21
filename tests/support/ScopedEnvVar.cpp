/*
 * Swaps an environment variable for a scope: the constructor saves the old value and applies the
 * new one, and the destructor applies the saved one by the same path.
 */
#include "support/ScopedEnvVar.h"

#include <cstdlib>
#include <utility>

namespace citydrive::testing {

ScopedEnvVar::ScopedEnvVar(std::string name, const std::optional<std::string>& value,
                           std::function<void()> reload)
    : name_(std::move(name)), reload_(std::move(reload)) {
    if (const char* old = std::getenv(name_.c_str())) {
        // Copied, as setenv() may invalidate the pointer; a variable that was unset leaves
        // previous_ empty and is unset again.
        previous_ = old;
    }
    Apply(value);
}

ScopedEnvVar::~ScopedEnvVar() { Apply(previous_); }

void ScopedEnvVar::Apply(const std::optional<std::string>& value) const {
    if (value) {
        setenv(name_.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
    reload_();
}

}  // namespace citydrive::testing
