#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace citydrive {

// An event whose listeners the scene sets; game code only fires it. A
// listener may add or remove listeners while the hook fires: additions run
// from the next firing on, removals take effect at once.
template <class... Args>
class EventHook {
  public:
    using Listener = std::function<void(Args...)>;
    using ListenerId = std::uint64_t;

    ListenerId AddListener(Listener listener) {
        const ListenerId id = ++lastId_;
        listeners_.push_back({id, std::move(listener)});
        return id;
    }

    void RemoveListener(ListenerId id) {
        for (auto& entry : listeners_) {
            if (entry.id == id) {
                entry.id = 0;
            }
        }
    }

    void RemoveAllListeners() {
        for (auto& entry : listeners_) {
            entry.id = 0;
        }
    }

    std::size_t ListenerCount() const {
        std::size_t count = 0;
        for (const auto& entry : listeners_) {
            count += entry.id != 0 ? 1 : 0;
        }
        return count;
    }

    void Invoke(Args... args) {
        ++firing_;
        const std::size_t count = listeners_.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (listeners_[i].id != 0) {
                // careful: the listener may push to listeners_, so copy it out first.
                Listener call = listeners_[i].call;
                call(args...);
            }
        }
        if (--firing_ == 0) {
            std::erase_if(listeners_, [](const Entry& e) { return e.id == 0; });
        }
    }

  private:
    struct Entry {
        ListenerId id;
        Listener call;
    };
    std::vector<Entry> listeners_;
    ListenerId lastId_ = 0;
    int firing_ = 0;
};

}  // namespace citydrive
