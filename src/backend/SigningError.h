#pragma once
#include <stdexcept>

namespace citydrive {

// Signing is impossible (no key set, or the hash failed); the caller sends
// nothing.
class SigningError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace citydrive
