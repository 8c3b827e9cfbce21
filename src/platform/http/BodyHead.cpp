/*
 * Formats a body for logs as a quoted, shortened head plus its full length.
 */
#include "platform/http/BodyHead.h"

#include <fmt/format.h>

#include "platform/base/Log.h"

namespace citydrive {

std::string BodyHead(std::string_view body, std::size_t limit) {
    if (body.empty()) {
        return "(empty body)";
    }
    // Cut before Printable, so `limit` counts raw bytes: of 300, 120 are shown, then "..." and
    // (300 bytes).
    const std::string_view shown = body.substr(0, limit);
    return fmt::format("\"{}\"{} ({} bytes)", Printable(shown),
                       shown.size() < body.size() ? "..." : "", body.size());
}

}  // namespace citydrive
