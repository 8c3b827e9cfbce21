/*
 * Keeps the backend's lead over the device clock as whole seconds in the preferences; Learn writes
 * it and NowMillis adds it to the device time.
 */
#include "backend/BackendClock.h"

#include <climits>
#include <cstdlib>

#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/engine/StaticReset.h"
#include "platform/engine/UtcClock.h"
#include "platform/http/HttpDate.h"
#include "platform/store/Prefs.h"

namespace citydrive {

namespace {
// Kept apart from the stored offset, which outlives the run and may be out of date.
bool knownThisRun = false;
const StaticReset resetBackendClock{[] { knownThisRun = false; }};
}  // namespace

std::int64_t BackendClock::NowMillis() {
    // The 64-bit factor matters: 3,000,000 s times 1000 no longer fits 32 bits.
    return UtcNowMillis() + Prefs::GetInt(PreferenceKeys::kBackendClockOffset) * 1000LL;
}

std::optional<std::int64_t> BackendClock::DateOf(const AnswerHeaders& headers) {
    return ParseHttpDate(headers.date);
}

void BackendClock::Learn(const AnswerHeaders& headers) {
    const std::optional<std::int64_t> backendNow = DateOf(headers);
    if (!backendNow) {
        return;
    }
    // Set before the early return below, so an answer that confirms the old offset counts too.
    knownThisRun = true;
    // Positive when the backend is ahead: 90,500 ms stores 90, while 45,000 ms stores 0 and so
    // clears an earlier correction.
    const std::int64_t skew = *backendNow - UtcNowMillis();
    const std::int32_t before = Prefs::GetInt(PreferenceKeys::kBackendClockOffset);
    // Whole seconds: the header has no finer ones. Beyond the store's range
    // no clock is wrong by; keep the last correction then.
    const std::int64_t seconds = std::llabs(skew) > kIgnoredSkewMillis ? skew / 1000 : 0;
    if (seconds == before || std::llabs(seconds) > INT32_MAX) {
        return;
    }
    Log().warn("the device clock differs from the backend's by {} s; signing by the backend's",
               seconds);
    Prefs::SetInt(PreferenceKeys::kBackendClockOffset, static_cast<std::int32_t>(seconds));
}

bool BackendClock::KnownThisRun() { return knownThisRun; }

}  // namespace citydrive
