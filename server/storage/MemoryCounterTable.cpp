/*
 * Keeps limit counters in a map behind one mutex, which is held for the whole of a change. A
 * change works on a copy of the record, which is then stored, dropped or added as a new key.
 */
#include "storage/MemoryCounterTable.h"

#include <algorithm>

namespace citydrive::server {

// At least one key, so that MakeRoom never looks for a smallest entry in an empty map.
MemoryCounterTable::MemoryCounterTable(std::size_t maxKeys)
    : maxKeys_(std::max<std::size_t>(maxKeys, 1)) {}

// The caller must hold the mutex. Forgotten records go first; a live one goes only if the table is
// still full.
void MemoryCounterTable::MakeRoom(std::int64_t nowMs) {
    std::erase_if(records_, [&](const auto& entry) { return entry.second.forgetAtMs <= nowMs; });
    if (records_.size() >= maxKeys_) {
        records_.erase(
            std::min_element(records_.begin(), records_.end(), [](const auto& a, const auto& b) {
                return a.second.forgetAtMs < b.second.forgetAtMs;
            }));
    }
}

std::int64_t MemoryCounterTable::Change(const std::string& key, std::int64_t nowMs,
                                        const std::function<std::int64_t(CounterRecord&)>& change) {
    std::lock_guard lock(mutex_);
    const auto it = records_.find(key);
    CounterRecord record;
    if (it != records_.end() && it->second.forgetAtMs > nowMs) {
        record = it->second;
    }
    // If this throws, the table is unchanged, because only the copy was touched.
    const std::int64_t result = change(record);
    if (record.forgetAtMs <= nowMs) {
        if (it != records_.end()) {
            records_.erase(it);
        }
    } else if (it != records_.end()) {
        it->second = record;
    } else {
        if (records_.size() >= maxKeys_) {
            MakeRoom(nowMs);
        }
        records_.emplace(key, record);
    }
    return result;
}

}  // namespace citydrive::server
