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

}  // namespace citydrive::record
