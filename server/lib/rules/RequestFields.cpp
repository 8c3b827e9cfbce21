/*
 * Turns a request body into typed values and throws a 400 at the first thing that does not fit.
 * The body is parsed once, in the constructor; the typed readers then go through Field for
 * presence and check the JSON type without converting, so "5" is no integer and 1 is no boolean.
 */
#include "rules/RequestFields.h"

#include <algorithm>
#include <limits>

#include "rules/ApiError.h"

namespace citydrive::server {

RequestFields::RequestFields(std::string_view body)
    : json_(nlohmann::json::parse(body, nullptr, false)) {
    // With exceptions switched off, the parser reports bad JSON as a discarded value, which has to
    // be caught here.
    if (json_.is_discarded() || !json_.is_object()) {
        throw ApiError::Of(400, "The body must be a JSON object");
    }
}

const nlohmann::json& RequestFields::Field(const char* name) const {
    const auto it = json_.find(name);
    if (it == json_.end() || it->is_null()) {
        throw ApiError::Of(400, std::string("Missing field ") + name);
    }
    // The reference points into json_, so it lives no longer than this object.
    return *it;
}

std::string RequestFields::Text(const char* name) const {
    const auto& field = Field(name);
    if (!field.is_string()) {
        throw ApiError::Of(400, std::string("Field ") + name + " must be a string");
    }
    // The cast to unsigned char below matters for UTF-8: where char is signed, a byte such as 0xC3
    // is negative and would pass for a control character.
    std::string text = field.get<std::string>();
    // No text of the game holds one; PostgreSQL stores no NUL, and the rest
    // would only forge lines of logs and listings.
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        throw ApiError::Of(400, std::string("Field ") + name + " holds a control character");
    }
    return text;
}

std::string RequestFields::OptionalText(const char* name) const {
    const auto it = json_.find(name);
    if (it == json_.end() || it->is_null()) {
        return {};
    }
    return Text(name);
}

std::int64_t RequestFields::Int64(const char* name) const {
    const auto& field = Field(name);
    // The parser stores non-negative integers as unsigned, so 9223372036854775808 arrives here and
    // would turn negative in the cast.
    if (field.is_number_unsigned()) {
        if (field.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw ApiError::Of(400, std::string("Field ") + name + " is out of range");
        }
        return static_cast<std::int64_t>(field.get<std::uint64_t>());
    }
    if (!field.is_number_integer()) {
        throw ApiError::Of(400, std::string("Field ") + name + " must be an integer");
    }
    return field.get<std::int64_t>();
}

std::int32_t RequestFields::Int32(const char* name) const {
    const std::int64_t value = Int64(name);
    // 2147483648 passes Int64 and is refused here instead of being narrowed to another number.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw ApiError::Of(400, std::string("Field ") + name + " is out of range");
    }
    return static_cast<std::int32_t>(value);
}

bool RequestFields::Bool(const char* name) const {
    const auto& field = Field(name);
    if (!field.is_boolean()) {
        throw ApiError::Of(400, std::string("Field ") + name + " must be a boolean");
    }
    return field.get<bool>();
}

}  // namespace citydrive::server
