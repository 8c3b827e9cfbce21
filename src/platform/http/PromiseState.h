#pragma once
#include <memory>
#include <vector>

namespace citydrive {

class PromiseState;
using PromiseQueue = std::vector<std::shared_ptr<PromiseState>>;

// The untyped side of a Promise, so the HttpClient can hold and deliver
// promises of every answer type in one queue.
class PromiseState : public std::enable_shared_from_this<PromiseState> {
  public:
    virtual ~PromiseState() = default;

    // Runs each continuation that is attached and due, at most once each.
    virtual void Deliver() = 0;

    // Where a continuation attached after the outcome is queued, so it still
    // runs inside the next pump and never at the call site.
    void SetLateQueue(std::weak_ptr<PromiseQueue> queue) { lateQueue_ = std::move(queue); }

  protected:
    void ScheduleLate() {
        if (auto queue = lateQueue_.lock()) {
            queue->push_back(shared_from_this());
        }
    }

  private:
    std::weak_ptr<PromiseQueue> lateQueue_;
};

}  // namespace citydrive
