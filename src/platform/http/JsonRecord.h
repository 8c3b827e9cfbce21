#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/http/DateTime.h"
#include "platform/http/RecordError.h"

// Plain records whose field names are the JSON keys. Inside the struct:
//
//   struct LoginUser {
//       std::string email;
//       std::string password;
//       CITYDRIVE_RECORD(LoginUser, email, password)
//   };
//
// Writing gives every field in declaration order. Reading matches keys to
// fields, ignores unknown keys, leaves a field whose key is missing (or null)
// at its initial value and fails with RecordError on a value of the wrong
// type; a whole number written with a fraction (25.0) fills an integer. Nested records and
// std::vector of records work as fields.
namespace citydrive {

using Json = nlohmann::ordered_json;

// A field of an answer that no code of the game reads: filled when the
// answer's value fits, left at its initial value otherwise, so that a record
// is never refused for it. Written as the plain value.
template <class T>
struct Unread {
    T value{};
    friend bool operator==(const Unread&, const Unread&) = default;
};

namespace record {

template <class T>
struct IsUnread : std::false_type {};
template <class T>
struct IsUnread<Unread<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

[[noreturn]] void FailField(std::string_view key, const char* expected, const Json& value);
void RequireObject(const Json& json);
// RecordError when arrays and objects in `text` nest deeper than `limit`.
// Checked on the text, before parsing: copying or destroying a deeply nested
// value recurses once a level and would overflow the stack.
void RequireNestingWithin(std::string_view text, std::size_t limit);

template <class T>
T IntegralFromFloat(std::string_view key, const Json& value) {
    const double number = value.get<double>();
    // The bounds as doubles: the upper one is 2^63 (or 2^31) exactly, one past the range.
    constexpr double below = static_cast<double>(std::numeric_limits<T>::min()) - 1.0;
    constexpr double above = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    if (std::trunc(number) != number) {
        FailField(key, "an integer", value);
    }
    if (!(number > below && number < above)) {
        FailField(key, "an integer in range", value);
    }
    return static_cast<T>(number);
}

template <class T>
void ReadValue(std::string_view key, const Json& value, T& out) {
    if constexpr (std::is_same_v<T, DateTime>) {
        // never filled from an answer
    } else if constexpr (IsUnread<T>::value) {
        // A value of another type leaves the field as it was: no code reads it.
        try {
            ReadValue(key, value, out.value);
        } catch (const RecordError&) {
        }
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) {
            FailField(key, "a boolean", value);
        }
        out = value.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        if (value.is_number_unsigned()) {
            const auto number = value.get<std::uint64_t>();
            if (!std::in_range<T>(number)) {
                FailField(key, "an integer in range", value);
            }
            out = static_cast<T>(number);
        } else if (value.is_number_integer()) {
            const auto number = value.get<std::int64_t>();
            if (!std::in_range<T>(number)) {
                FailField(key, "an integer in range", value);
            }
            out = static_cast<T>(number);
        } else if (value.is_number_float()) {
            // A writer may give a whole number as 25.0.
            out = IntegralFromFloat<T>(key, value);
        } else {
            FailField(key, "an integer", value);
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!value.is_number()) {
            FailField(key, "a number", value);
        }
        out = value.get<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) {
            FailField(key, "a string", value);
        }
        out = value.get<std::string>();
    } else if constexpr (IsVector<T>::value) {
        if (!value.is_array()) {
            FailField(key, "an array", value);
        }
        T items;
        items.reserve(value.size());
        for (const Json& item : value) {
            ReadValue(key, item, items.emplace_back());
        }
        out = std::move(items);
    } else {
        if (!value.is_object()) {
            FailField(key, "an object", value);
        }
        value.get_to(out);
    }
}

template <class T>
void ReadField(const Json& json, const char* key, T& field) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) {
        return;
    }
    ReadValue(key, *found, field);
}

template <class T>
void WriteField(Json& json, const char* key, const T& field) {
    if constexpr (std::is_same_v<T, DateTime>) {
        json[key] = "";
    } else if constexpr (IsUnread<T>::value) {
        json[key] = field.value;
    } else {
        json[key] = field;
    }
}

}  // namespace record

template <class T>
Json ToJson(const T& value) {
    Json json;
    to_json(json, value);
    return json;
}

template <class T>
T FromJson(const Json& json) {
    T value{};
    from_json(json, value);
    return value;
}

// Whether `text` is valid UTF-8, as text sent in JSON must be.
bool IsUtf8(std::string_view text);

// No answer the game reads nests anywhere near this deep.
inline constexpr std::size_t kMaxJsonNesting = 64;

// Parses `text` and reads it into a fresh T; RecordError on any failure,
// nesting deeper than kMaxJsonNesting included.
template <class T>
T FromJsonText(std::string_view text) {
    record::RequireNestingWithin(text, kMaxJsonNesting);
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::exception& e) {
        // Parse errors, and numbers too large for a double (out_of_range).
        throw RecordError(e.what());
    }
    return FromJson<T>(json);
}

}  // namespace citydrive

#define CITYDRIVE_RECORD_WRITE_FIELD(field) \
    ::citydrive::record::WriteField(json, #field, value.field);
#define CITYDRIVE_RECORD_READ_FIELD(field) \
    ::citydrive::record::ReadField(json, #field, value.field);

// Declares the JSON form of the enclosing struct; list every field, in order.
#define CITYDRIVE_RECORD(Type, ...)                                                          \
    friend void to_json(::citydrive::Json& json, const Type& value) {                        \
        json = ::citydrive::Json::object();                                                  \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(CITYDRIVE_RECORD_WRITE_FIELD, __VA_ARGS__)) \
    }                                                                                        \
    friend void from_json(const ::citydrive::Json& json, Type& value) {                      \
        ::citydrive::record::RequireObject(json);                                            \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(CITYDRIVE_RECORD_READ_FIELD, __VA_ARGS__))  \
    }
