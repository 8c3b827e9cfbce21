#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace citydrive::server {

// At most `limit` events per key in a window that starts at the key's first
// event. Held in memory: a restart forgets the counts, which costs an
// attacker one window at most. Thread-safe.
class RateLimiter {
  public:
    RateLimiter(int limit, std::int64_t windowMs, std::size_t maxKeys = 100000);

    // Counts one event of `key`; false (and nothing counted) when the key has
    // used up its window.
    bool TryTake(const std::string& key, std::int64_t nowMs);

  private:
    struct Window {
        std::int64_t startMs = 0;
        int count = 0;
    };
    void MakeRoom(std::int64_t nowMs);

    int limit_;
    std::int64_t windowMs_;
    std::size_t maxKeys_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
};

}  // namespace citydrive::server
