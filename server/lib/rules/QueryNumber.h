#pragma once
#include <cstdint>
#include <string>

namespace citydrive::server {

// Reads a whole query value as a decimal integer within [low, high]; any
// other text is a 400 answer naming the parameter.
std::int64_t QueryNumber(const std::string& text, const char* name, std::int64_t low,
                         std::int64_t high);

}  // namespace citydrive::server
