#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace citydrive {

class Component;

// The passes a frame walks, each with its own list.
enum PassKind : std::uint8_t {
    kStartPass,
    kFixedUpdatePass,
    kUpdatePass,
    kLateUpdatePass,
    kPassCount
};

// The components that take part in one pass of the frame, in creation
// order, kept up to date as they are enabled, disabled, started and
// destroyed, so that a pass costs what takes part in it and not what is
// loaded. The list may change while a pass walks it: what leaves is skipped
// at once; what joins runs in this pass only if it existed when the pass
// began and comes after the one being called, as a walk over every
// component would have had it.
class PassList {
  public:
    void Insert(Component& component);
    void Remove(Component& component);
    void Clear();
    std::size_t size() const { return items_.size(); }

    // Calls `visit` on each member created before `limit` (a creation
    // number), in creation order.
    // A pass never runs inside itself (a frame inside a frame).
    template <class Visit>
    void Run(std::uint64_t limit, Visit&& visit) {
        if (running_) {
            throw std::logic_error("a pass of the frame was started from inside itself");
        }
        running_ = true;
        struct Done {
            bool& running;
            ~Done() { running = false; }
        } done{running_};
        for (next_ = 0; next_ < items_.size();) {
            Component* component = items_[next_++];
            if (OrderOf(*component) >= limit) {
                break;  // created during the pass; the list is in creation order
            }
            visit(*component);
        }
    }

  private:
    static std::uint64_t OrderOf(const Component& component);
    std::size_t PositionOf(std::uint64_t order) const;

    std::vector<Component*> items_;
    // The next member a running pass visits; moved along when the list
    // changes before it.
    std::size_t next_ = 0;
    bool running_ = false;
};

}  // namespace citydrive
