/*
 * Splits the text at its first x and holds both sides to the same check, so one bad side refuses
 * the whole size.
 */
#include "WindowSize.h"

#include <charconv>

namespace citydrive {

namespace {
constexpr int kMin = 64;
constexpr int kMax = 8192;

std::optional<int> Number(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so the end check refuses leftovers:
    // 800x600x2 fails on its second part, 600x2.
    if (text.empty() || error != std::errc() || at != end || value < kMin || value > kMax) {
        return std::nullopt;
    }
    return value;
}
}  // namespace

std::optional<WindowSize> WindowSize::Parse(const std::string& text) {
    const auto x = text.find('x');
    if (x == std::string::npos) {
        return std::nullopt;
    }
    const auto w = Number(text.substr(0, x));
    const auto h = Number(text.substr(x + 1));
    if (!w || !h) {
        return std::nullopt;
    }
    return WindowSize{*w, *h};
}

}  // namespace citydrive
