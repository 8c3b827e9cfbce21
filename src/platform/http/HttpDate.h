#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace citydrive {

// An HTTP date in its fixed form, "Sun, 06 Nov 1994 08:49:37 GMT", as
// milliseconds since 1970-01-01T00:00:00Z; nullopt for any other text.
std::optional<std::int64_t> ParseHttpDate(std::string_view text);

// The moment a Retry-After value names (delay seconds or an HTTP date),
// taking `nowMillis` as the time the answer came; nullopt when unreadable.
std::optional<std::int64_t> RetryAfterDeadline(std::string_view value, std::int64_t nowMillis);

}  // namespace citydrive
