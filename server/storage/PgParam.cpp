#include "storage/PgParam.h"

#include <array>
#include <charconv>

#include "storage/PgError.h"

namespace citydrive::server {

PgParam::PgParam(double value) {
    // The shortest text that reads back as the same double, so a rate or a
    // denominator round-trips exactly.
    std::array<char, 64> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) {
        throw PgError("cannot write a number");
    }
    value_.emplace(text.data(), end);
}

PgParam::PgParam(std::string_view value) {
    // careful: text goes to the server NUL-terminated, and PostgreSQL text
    // cannot hold a NUL at all; cutting the value short would store
    // something else than was asked, so it is refused instead.
    if (value.find('\0') != std::string_view::npos) {
        throw PgError("a text value holds a NUL character", "22021");
    }
    value_.emplace(value);
}

PgParam PgParam::Binary(std::string_view bytes) {
    PgParam param;
    param.value_.emplace(bytes);
    param.binary_ = true;
    return param;
}

}  // namespace citydrive::server
