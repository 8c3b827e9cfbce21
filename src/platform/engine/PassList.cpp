#include "platform/engine/PassList.h"

#include <algorithm>

#include "platform/engine/Component.h"

namespace citydrive {

std::uint64_t PassList::OrderOf(const Component& component) { return component.order_; }

std::size_t PassList::PositionOf(std::uint64_t order) const {
    const auto it =
        std::lower_bound(items_.begin(), items_.end(), order,
                         [](const Component* item, std::uint64_t o) { return item->order_ < o; });
    return static_cast<std::size_t>(it - items_.begin());
}

void PassList::Insert(Component& component) {
    // Components mostly join in creation order: at the end.
    std::size_t at = items_.size();
    if (!items_.empty() && items_.back()->order_ > component.order_) {
        at = PositionOf(component.order_);
    }
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), &component);
    if (running_ && at < next_) {
        ++next_;
    }
}

void PassList::Remove(Component& component) {
    const std::size_t at = PositionOf(component.order_);
    if (at == items_.size() || items_[at] != &component) {
        return;
    }
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
    if (running_ && at < next_) {
        --next_;
    }
}

void PassList::Clear() {
    items_.clear();
    next_ = 0;
}

}  // namespace citydrive
