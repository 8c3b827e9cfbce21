/*
 * Keeps its items sorted by creation number, so a binary search finds any entry, even while a pass
 * walks the list. Removal only blanks the pointer; the number stays, so the search still works
 * across holes. Compacting moves items under next_, which is why Remove leaves it to the end of a
 * running pass.
 */
#include "platform/engine/PassList.h"

#include <algorithm>

#include "platform/engine/Component.h"

namespace citydrive {

std::uint64_t PassList::OrderOf(const Component& component) { return component.order_; }

std::size_t PassList::PositionOf(std::uint64_t order) const {
    const auto it =
        std::lower_bound(items_.begin(), items_.end(), order,
                         [](const Item& item, std::uint64_t o) { return item.order < o; });
    return static_cast<std::size_t>(it - items_.begin());
}

void PassList::Insert(Component& component) {
    const std::uint64_t order = OrderOf(component);
    // Components mostly join in creation order: at the end.
    if (items_.empty() || items_.back().order < order) {
        items_.push_back({order, &component});
        return;
    }
    const std::size_t at = PositionOf(order);
    if (at < items_.size() && items_[at].order == order) {
        if (items_[at].component == nullptr) {
            items_[at].component = &component;
            --holes_;
        }
        return;
    }
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), Item{order, &component});
    // Example: with next_ at 3, an insertion at 1 moves the visited item at 2 to 3; without the
    // shift it would be called twice.
    if (running_ && at < next_) {
        ++next_;
    }
}

void PassList::Remove(Component& component) {
    // The start pass takes each member out as it calls it: the one just
    // visited needs no search.
    std::size_t at = next_ - 1;
    // With next_ at 0 the subtraction wraps to the largest size_t, so that test must come before
    // items_ is indexed.
    if (!running_ || next_ == 0 || items_[at].component != &component) {
        at = PositionOf(OrderOf(component));
        if (at == items_.size() || items_[at].component != &component) {
            return;
        }
    }
    items_[at].component = nullptr;
    ++holes_;
    if (!running_) {
        SweepIfSparse();
    }
}

void PassList::SweepIfSparse() {
    // Example: 2 holes among 4 items stay, 3 are swept.
    if (holes_ <= items_.size() / 2) {
        return;
    }
    std::erase_if(items_, [](const Item& item) { return item.component == nullptr; });
    holes_ = 0;
}

void PassList::Clear() {
    items_.clear();
    holes_ = 0;
    next_ = 0;
}

}  // namespace citydrive
