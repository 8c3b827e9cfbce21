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
//
// A member that leaves leaves a hole holding its creation number, so that
// leaving costs a search and no move: a scene's teardown and the start pass
// take members out one after the other from the front. A member that comes
// back fills its own hole. The holes are swept out once they outnumber the
// members, never while a pass runs.
class PassList {
  public:
    void Insert(Component& component);
    void Remove(Component& component);
    void Clear();
    // The members, holes left out.
    std::size_t size() const { return items_.size() - holes_; }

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
            PassList& list;
            ~Done() {
                list.running_ = false;
                list.SweepIfSparse();
            }
        } done{*this};
        for (next_ = 0; next_ < items_.size();) {
            const Item item = items_[next_++];
            if (item.order >= limit) {
                break;  // created during the pass; the list is in creation order
            }
            if (item.component != nullptr) {
                visit(*item.component);
            }
        }
    }

  private:
    struct Item {
        std::uint64_t order;
        Component* component;  // nullptr: a hole
    };

    static std::uint64_t OrderOf(const Component& component);
    std::size_t PositionOf(std::uint64_t order) const;
    void SweepIfSparse();

    std::vector<Item> items_;
    std::size_t holes_ = 0;
    // The next item a running pass visits; moved along when an item is
    // put in before it.
    std::size_t next_ = 0;
    bool running_ = false;
};

}  // namespace citydrive
