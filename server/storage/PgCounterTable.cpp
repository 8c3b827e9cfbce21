/*
 * Keeps limit counters in one shared table. Change first gives the sweep its turn, then in a
 * single transaction locks the key's row, lets the caller's function alter the record, and stores
 * or deletes the outcome. The sweep's clock, sweptAtMs_, belongs to this object alone.
 */
#include "storage/PgCounterTable.h"

#include "storage/PgConnection.h"

namespace citydrive::server {

namespace {
constexpr std::int64_t kSweepEveryMs = 60LL * 1000;
}

std::int64_t PgCounterTable::Change(const std::string& key, std::int64_t nowMs,
                                    const std::function<std::int64_t(CounterRecord&)>& change) {
    // Runs before the transaction leases its connection: from inside it, a pool of one would wait
    // for itself.
    SweepNowAndThen(nowMs);
    return pool_.Transaction([&](PgConnection& db) {
        // The upsert holds the key's row, present or new, to the end of the
        // transaction: a change of the same key on any server waits here.
        const PgResult row = db.Query(
            "INSERT INTO limit_counters AS c (key, count, since_at, until_at, forget_at) "
            "VALUES ($1, 0, 0, 0, 0) ON CONFLICT (key) DO UPDATE SET key = c.key "
            "RETURNING count, since_at, until_at, forget_at",
            {key});
        CounterRecord record;
        // A row just inserted has forget_at 0, so it starts from a fresh record, as an expired one
        // does.
        if (row.Int(0, 3) > nowMs) {
            record = {row.Int(0, 0), row.Int(0, 1), row.Int(0, 2), row.Int(0, 3)};
        }
        const std::int64_t result = change(record);
        if (record.forgetAtMs <= nowMs) {
            db.Query("DELETE FROM limit_counters WHERE key = $1", {key});
        } else {
            db.Query(
                "UPDATE limit_counters SET count = $2, since_at = $3, until_at = $4, "
                "forget_at = $5 WHERE key = $1",
                {key, record.count, record.sinceMs, record.untilMs, record.forgetAtMs});
        }
        return result;
    });
}

void PgCounterTable::SweepNowAndThen(std::int64_t nowMs) {
    std::int64_t swept = sweptAtMs_.load();
    // Of several threads that find the sweep due, the exchange lets one through.
    if (nowMs - swept < kSweepEveryMs || !sweptAtMs_.compare_exchange_strong(swept, nowMs)) {
        return;
    }
    pool_.Read([&](PgConnection& db) {
        db.Query("DELETE FROM limit_counters WHERE forget_at <= $1", {nowMs});
    });
}

}  // namespace citydrive::server
