/*
 * Non-template helpers for JSON records: type checks and a nesting scan that report by throwing
 * RecordError, and a UTF-8 test that answers with a bool.
 */
#include "platform/http/JsonRecord.h"

#include <string>

namespace citydrive::record {

void FailField(std::string_view key, const char* expected, const Json& value) {
    throw RecordError("field '" + std::string(key) + "': expected " + expected + ", got " +
                      value.type_name());
}

void RequireObject(const Json& json) {
    if (!json.is_object()) {
        throw RecordError(std::string("expected a JSON object, got ") + json.type_name());
    }
}

void RequireNestingWithin(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    // Brackets inside strings do not count, and an escaped quote does not end a string:
    // [{"a":"]"}] peaks at depth 2.
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                throw RecordError("JSON nested deeper than " + std::to_string(limit) + " levels");
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The guard above keeps the unsigned depth from wrapping on a stray closer; malformed
            // text is left for the parser.
            --depth;
        }
    }
}

}  // namespace citydrive::record

namespace citydrive {

bool IsUtf8(std::string_view text) {
    try {
        // Dumping throws type_error on a string that is not UTF-8; the written text itself is not
        // needed.
        static_cast<void>(Json(std::string(text)).dump());
        return true;
    } catch (const Json::type_error&) {
        return false;
    }
}

}  // namespace citydrive
