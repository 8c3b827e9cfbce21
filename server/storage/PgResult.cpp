/*
 * Turns the text libpq holds for a statement into checked C++ values. Cell reads pass through Raw,
 * which throws PgError for a row or column out of range; Int and Real then throw unless the whole
 * text is a number. A NULL has empty text, so it reads as an empty string or 0, and IsNull is
 * needed to tell it apart.
 */
#include "storage/PgResult.h"

#include <charconv>
#include <cstdlib>

#include "storage/PgError.h"

namespace citydrive::server {

std::string_view PgResult::Raw(int row, int column) const {
    if (row < 0 || row >= Rows() || column < 0 || column >= Columns()) {
        throw PgError("no value at row " + std::to_string(row) + ", column " +
                      std::to_string(column));
    }
    // The view points into the libpq result and is valid only while that lives.
    return {PQgetvalue(result_.get(), row, column),
            static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

std::int64_t PgResult::Affected() const {
    const char* count = PQcmdTuples(result_.get());
    // libpq gives an empty text for commands that count no rows.
    return count[0] == '\0' ? 0 : std::strtoll(count, nullptr, 10);
}

bool PgResult::IsNull(int row, int column) const {
    // Called for its range check alone.
    Raw(row, column);
    return PQgetisnull(result_.get(), row, column) != 0;
}

std::string PgResult::Text(int row, int column) const { return std::string(Raw(row, column)); }

std::int64_t PgResult::Int(int row, int column) const {
    const std::string_view text = Raw(row, column);
    // NULL reads as 0, as it does from SQLite.
    if (text.empty()) {
        return 0;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12.5" stops at the point and is refused, as is a value beyond 64 bits.
    if (error != std::errc{} || end != text.data() + text.size()) {
        throw PgError("not an integer: " + std::string(text.substr(0, 40)));
    }
    return value;
}

double PgResult::Real(int row, int column) const {
    const std::string text(Raw(row, column));
    if (text.empty()) {
        return 0;
    }
    // The server writes the shortest text that reads back as the same double.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) {
        throw PgError("not a number: " + text.substr(0, 40));
    }
    return value;
}

}  // namespace citydrive::server
