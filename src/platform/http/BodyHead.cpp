#include "platform/http/BodyHead.h"

#include <fmt/format.h>

namespace citydrive {

std::string BodyHead(std::string_view body, std::size_t limit) {
    if (body.empty()) {
        return "(empty body)";
    }
    std::string head;
    const std::string_view shown = body.substr(0, limit);
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || c == '\\') {
            head += fmt::format("\\x{:02x}", byte);
        } else {
            head += c;
        }
    }
    return fmt::format("\"{}\"{} ({} bytes)", head, shown.size() < body.size() ? "..." : "", body.size());
}

}  // namespace citydrive
