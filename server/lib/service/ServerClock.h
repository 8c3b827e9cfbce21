#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

namespace citydrive::server {

// The server reads time only through this, so tests can move it.
using ServerClock = std::function<std::chrono::system_clock::time_point()>;

inline std::int64_t ToMillis(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

}  // namespace citydrive::server
