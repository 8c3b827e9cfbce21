#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "storage/CounterTable.h"

namespace citydrive::server {

// At most `limit` events per key in a window that starts at the key's first
// event. Counted in a table that all servers share (`table`, under the
// limit's own `name`), or in memory of its own. Thread-safe.
class RateLimiter {
  public:
    RateLimiter(int limit, std::int64_t windowMs, std::size_t maxKeys = 100000);
    RateLimiter(int limit, std::int64_t windowMs, CounterTable& table, std::string name);

    // Counts one event of `key`; false (and nothing counted) when the key has
    // used up its window.
    bool TryTake(const std::string& key, std::int64_t nowMs);
    // True while the key's window has room for another event; counts nothing.
    bool HasRoom(const std::string& key, std::int64_t nowMs);

  private:
    std::int64_t Change(const std::string& key, std::int64_t nowMs, bool take);

    int limit_;
    std::int64_t windowMs_;
    std::unique_ptr<CounterTable> own_;
    CounterTable& table_;
    std::string name_;
};

}  // namespace citydrive::server
