#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace citydrive::server {

// What a limit keeps about one key (a client address, an account): its count
// and two times whose meaning is the limit's own.
struct CounterRecord {
    std::int64_t count = 0;
    std::int64_t sinceMs = 0;
    std::int64_t untilMs = 0;
    // From this time on the record is forgotten; 0: there is none.
    std::int64_t forgetAtMs = 0;
};

// The records of the backend's limits. Each change of a key runs with every
// other change of that key held off, so a check and the count it leads to
// cannot be interleaved; the table drops a record once it is forgotten.
class CounterTable {
  public:
    virtual ~CounterTable() = default;

    // Runs `change` on the record of `key` (an empty one when there is none,
    // or it was forgotten by `nowMs`), keeps what it leaves there and returns
    // what it returned. `change` may run more than once; it must only change
    // the record.
    virtual std::int64_t Change(const std::string& key, std::int64_t nowMs,
                                const std::function<std::int64_t(CounterRecord&)>& change) = 0;
};

}  // namespace citydrive::server
