#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include "storage/CounterTable.h"

namespace citydrive::server {

// The counters of one server, in its memory: a restart forgets them, which
// costs an attacker one window at most. At most `maxKeys` records are kept
// whatever the number of keys an attacker invents; beyond that the one
// forgotten soonest goes. Thread-safe.
class MemoryCounterTable final : public CounterTable {
  public:
    explicit MemoryCounterTable(std::size_t maxKeys = 100000);

    std::int64_t Change(const std::string& key, std::int64_t nowMs,
                        const std::function<std::int64_t(CounterRecord&)>& change) override;

  private:
    void MakeRoom(std::int64_t nowMs);

    std::size_t maxKeys_;
    std::mutex mutex_;
    std::unordered_map<std::string, CounterRecord> records_;
};

}  // namespace citydrive::server
