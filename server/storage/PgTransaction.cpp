#include "storage/PgTransaction.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace citydrive::server {

void PgTransaction::RollBack(PgConnection& db) {
    if (db.IsBroken() || db.IsIdle()) {
        return;  // nothing open, or nothing left to roll back
    }
    try {
        db.Exec("ROLLBACK");
    } catch (const PgError&) {
        // A lost connection ends its transaction by itself.
    }
}

// Racing units that all retry at once would collide again; a growing,
// random pause spreads them out.
void PgTransaction::PauseBeforeAttempt(int attempt) {
    thread_local std::minstd_rand random{std::random_device{}()};
    const int ceilingUs = std::min(200 << std::min(attempt, 8), 50000);
    std::uniform_int_distribution<int> pause(ceilingUs / 4, ceilingUs);
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
}

}  // namespace citydrive::server
