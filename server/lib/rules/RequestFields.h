#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace citydrive::server {

// Reads a request body strictly: the body must be a JSON object, and each
// field asked for must be present with the right type. Anything else is a
// 400 answer with a JSON body naming the field; nothing has been written yet.
class RequestFields {
  public:
    explicit RequestFields(std::string_view body);

    // Control characters (NUL, tab, line breaks, DEL) are refused.
    std::string Text(const char* name) const;
    // Absent or null reads as the empty text; any other type is refused.
    std::string OptionalText(const char* name) const;
    std::int32_t Int32(const char* name) const;
    std::int64_t Int64(const char* name) const;
    bool Bool(const char* name) const;

  private:
    const nlohmann::json& Field(const char* name) const;
    nlohmann::json json_;
};

}  // namespace citydrive::server
