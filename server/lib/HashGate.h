#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace citydrive::server {

// Bounds how many password hashes run at once: each one holds tens of MiB
// for tens of milliseconds, so a crowd of logins must queue, not pile up.
class HashGate {
  public:
    HashGate(int slots, std::chrono::milliseconds maxWait);

    // Holds a slot for its lifetime; `acquired()` is false when none freed
    // up within the wait.
    class Slot {
      public:
        explicit Slot(HashGate& gate);
        ~Slot();
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        bool acquired() const { return acquired_; }

      private:
        HashGate& gate_;
        bool acquired_;
    };

    // Requests waiting for a slot now.
    int Waiting() const { return waiting_.load(); }

  private:
    std::atomic<int> waiting_{0};
    int free_;
    std::chrono::milliseconds maxWait_;
    std::mutex mutex_;
    std::condition_variable freed_;
};

}  // namespace citydrive::server
