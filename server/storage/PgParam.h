#pragma once
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace citydrive::server {

// One value bound to a $n placeholder: text, binary (a bytea) or NULL.
// Values are only ever sent beside the statement, never spliced into it.
class PgParam {
  public:
    template <std::integral Integer>
    requires(!std::same_as<Integer, bool>) PgParam(Integer value)
        : value_(std::to_string(value)) {}  // NOLINT: implicit by design
    PgParam(double value);                  // NOLINT
    PgParam(std::string_view value);        // NOLINT
    PgParam(const std::string& value) : PgParam(std::string_view(value)) {}  // NOLINT
    PgParam(const char* value) : PgParam(std::string_view(value)) {}         // NOLINT
    PgParam(std::nullopt_t) {}                                               // NOLINT
    template <class T>
    PgParam(const std::optional<T>& value) {  // NOLINT
        if (value) {
            *this = PgParam(*value);
        }
    }
    static PgParam Binary(std::string_view bytes);

    bool IsNull() const { return !value_.has_value(); }
    bool IsBinary() const { return binary_; }
    const std::string& Value() const { return *value_; }

  private:
    PgParam() = default;

    std::optional<std::string> value_;
    bool binary_ = false;
};

}  // namespace citydrive::server
