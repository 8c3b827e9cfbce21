/*
 * Alternates pumping with one-millisecond sleeps; idleness is tested before the deadline, so a
 * client already idle gives true without a pump.
 */
#include "support/PumpUntilIdle.h"

#include <thread>

namespace citydrive::testing {

bool PumpUntilIdle(HttpClient& client, std::chrono::seconds guard) {
    const auto until = std::chrono::steady_clock::now() + guard;
    while (!client.Idle()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        client.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace citydrive::testing
