#pragma once
#include <type_traits>
#include <utility>

#include "storage/PgConnection.h"
#include "storage/PgError.h"

namespace citydrive::server {

// Runs `work` in one READ COMMITTED transaction and commits it; the rules
// take row locks where they read what they write. When another transaction
// wins a race (a deadlock, or a serialization failure, found by the server
// at any statement or at COMMIT) the whole unit is rolled back and runs
// again, at most `maxAttempts` times in all, after a short random pause; so
// `work` must only change the database and what it returns. Any other
// failure rolls back and is rethrown.
class PgTransaction {
  public:
    static constexpr int kDefaultAttempts = 25;

    template <class Work>
    static auto Run(PgConnection& db, Work&& work, int maxAttempts = kDefaultAttempts) {
        return Retried(
            [&] {
                try {
                    db.Exec("BEGIN ISOLATION LEVEL READ COMMITTED");
                    if constexpr (std::is_void_v<decltype(work(db))>) {
                        work(db);
                        db.Exec("COMMIT");
                        return;
                    } else {
                        auto result = work(db);
                        db.Exec("COMMIT");
                        return result;
                    }
                } catch (...) {
                    RollBack(db);
                    throw;
                }
            },
            maxAttempts);
    }

    // Runs `attempt`, one statement that is a transaction of its own, again
    // as Run does a unit that lost a race.
    template <class Attempt>
    static auto Retried(Attempt&& attempt, int maxAttempts = kDefaultAttempts) {
        for (int count = 1;; ++count) {
            try {
                return attempt();
            } catch (const PgError& error) {
                if (!error.IsRetryable() || count >= maxAttempts) {
                    throw;
                }
                PauseBeforeAttempt(count);
            }
        }
    }

  private:
    static void RollBack(PgConnection& db);
    static void PauseBeforeAttempt(int attempt);
};

}  // namespace citydrive::server
