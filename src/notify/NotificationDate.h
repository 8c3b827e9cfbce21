#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace citydrive {

// Dates of notifications as the device shows them: an ISO 8601 date and
// time, converted to the device's local time zone (TZ when set, else the
// system's zone) and written in the device culture's general format, short
// date and long time (en-US, as the wallet's numbers: 12/24/2026 9:06:51 AM).
// A text without a zone designator is a local time already and is not moved.
class NotificationDate {
  public:
    // Nothing when the text is not a date and time.
    static std::optional<std::string> ToLocalGeneral(std::string_view iso);
};

}  // namespace citydrive
