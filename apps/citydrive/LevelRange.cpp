/*
 * Turns level text into a checked range, splitting at the first dash and accepting a part only
 * when all of it is a number.
 */
#include "LevelRange.h"

#include <charconv>

namespace citydrive {

namespace {
constexpr int kLevelCount = 50;

std::optional<int> Number(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}
}  // namespace

// "3-7" gives 3 and 7, and "5" gives 5 twice. "-3" and "3-" fail on their empty part, "48-50" on
// the upper limit.
std::optional<LevelRange> LevelRange::Parse(const std::string& text) {
    const auto dash = text.find('-');
    const auto first = Number(text.substr(0, dash));
    const auto last = dash == std::string::npos ? first : Number(text.substr(dash + 1));
    if (!first || !last || *first < 0 || *last >= kLevelCount || *first > *last) {
        return std::nullopt;
    }
    return LevelRange{*first, *last};
}

}  // namespace citydrive
