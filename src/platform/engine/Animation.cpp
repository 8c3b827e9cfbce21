/*
 * Plays the events as one coroutine, started on each enable, that waits from one event time to the
 * next and then out to the full length.
 */
#include "platform/engine/Animation.h"

#include <algorithm>

namespace citydrive {

void Animation::OnEnable() { StartCoroutine(Play()); }

Routine Animation::Play() {
    playing_ = true;
    auto ordered = events;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Event& a, const Event& b) { return a.time < b.time; });
    double at = 0;
    for (const auto& event : ordered) {
        // Events at 0.5, 0.5 and 2 wait 0.5, nothing and 1.5 seconds.
        if (event.time > at) {
            co_await WaitForSeconds{event.time - at};
            at = event.time;
        }
        if (event.call) {
            event.call();
        }
    }
    if (length > at) {
        co_await WaitForSeconds{length - at};
    }
    playing_ = false;
}

}  // namespace citydrive
