#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>

namespace citydrive::server {

// Bounds how many password hashes run at once: each one holds tens of MiB
// for tens of milliseconds, so a crowd of logins must queue, not pile up.
// One client address holds at most `slotsPerAddress` of the slots, so that
// its crowd cannot make everyone else wait.
class HashGate {
  public:
    HashGate(int slots, std::chrono::milliseconds maxWait) : HashGate(slots, slots, maxWait) {}
    HashGate(int slots, int slotsPerAddress, std::chrono::milliseconds maxWait);

    // Holds a slot for its lifetime; `acquired()` is false when none freed
    // up for the address within the wait.
    class Slot {
      public:
        explicit Slot(HashGate& gate, std::string address = {});
        ~Slot();
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        bool acquired() const { return acquired_; }

      private:
        HashGate& gate_;
        std::string address_;
        bool acquired_;
    };

    // Requests waiting for a slot now.
    int Waiting() const { return waiting_.load(); }

  private:
    int HeldBy(const std::string& address) const;

    std::atomic<int> waiting_{0};
    int free_;
    int slotsPerAddress_;
    std::chrono::milliseconds maxWait_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::unordered_map<std::string, int> held_;
};

}  // namespace citydrive::server
