#pragma once
#include <stdexcept>

namespace citydrive {

// An answer body that cannot be read into its record: not JSON, not an
// object, or a field of the wrong JSON type.
class RecordError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace citydrive
