#pragma once
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "front/HttpRequest.h"

namespace citydrive::server {

// What the console's forms send.
struct ConsoleForm {
    // A field of the form's body only: a state change never takes a value
    // from the request's address.
    static std::string Field(const HttpRequest& request, std::string_view name) {
        HttpRequest body;
        body.headers = {{"Content-Type", request.Header("Content-Type")}};
        body.body = request.body;
        return body.Param(name);
    }
    // Numbers: the whole text, nothing around it.
    static std::optional<std::int64_t> Whole(std::string_view text) {
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
            return std::nullopt;
        }
        return value;
    }
    // Finite only: "1e8" and "0.5" are, "nan" and "inf" are not.
    static std::optional<double> Decimal(std::string_view text) {
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
            !std::isfinite(value)) {
            return std::nullopt;
        }
        return value;
    }
};

}  // namespace citydrive::server
