#pragma once
#include <stdexcept>
#include <string>

namespace citydrive::server {

// A failure of the store itself rather than a refusal by a rule. A busy
// store (locked, out of connections, a conflict that kept coming back) may
// well answer a moment later; the server says so to the caller.
class StorageError : public std::runtime_error {
  public:
    explicit StorageError(const std::string& what, bool busy = false)
        : std::runtime_error(what), busy_(busy) {}
    bool busy() const { return busy_; }

  private:
    bool busy_;
};

}  // namespace citydrive::server
