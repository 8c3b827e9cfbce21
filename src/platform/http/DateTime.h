#pragma once

namespace citydrive {

// Field type for the date-times that some answers carry. Nothing reads them,
// so a record never fills one from JSON and writes it as empty text.
struct DateTime {
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

}  // namespace citydrive
