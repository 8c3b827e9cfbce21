#pragma once
#include <cstdint>
#include <optional>

#include "platform/http/AnswerHeaders.h"

namespace citydrive {

// The backend's time as this device knows it. The backend refuses a body
// signed more than a few minutes ahead of its own clock, and keeps a
// signature only for its replay window, both by its clock: signed texts
// take their timestamp here. The device clock is corrected by what the
// backend's answers say (their Date header) once the two differ by more than
// kIgnoredSkewMillis; the correction is kept for the next run.
class BackendClock {
  public:
    // Smaller differences are the Date header's whole seconds and the
    // answer's travel, not a wrong clock.
    static constexpr std::int64_t kIgnoredSkewMillis = 60'000;

    static std::int64_t NowMillis();
    // Learns the backend's clock from an answer's Date; an answer without
    // one, or with an unreadable one, changes nothing.
    static void Learn(const AnswerHeaders& headers);
    // Whether an answer of this run has told the backend's time: only then
    // can the device judge a body's age by it.
    static bool KnownThisRun();
    // The backend's time that an answer's Date told, or nullopt.
    static std::optional<std::int64_t> DateOf(const AnswerHeaders& headers);
};

}  // namespace citydrive
