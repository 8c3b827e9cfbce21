#pragma once
#include <cstdint>
#include <optional>

namespace citydrive {

// Wall-clock UTC time in milliseconds since 1970-01-01T00:00:00Z. The only
// reading of the wall clock in the game: signed texts take their timestamp
// here, so a test can pin it.
std::int64_t UtcNowMillis();

// Pins UtcNowMillis() to a fixed value; std::nullopt goes back to the clock.
void PinUtcNowMillis(std::optional<std::int64_t> millis);

}  // namespace citydrive
