#pragma once
#include <memory>
#include <unordered_map>

#include "platform/engine/Handle.h"

namespace citydrive {

// Originals to copies of one Instantiate, objects and components alike.
class ReferenceMap {
  public:
    void Add(const void* original, void* copy) { map_[original] = copy; }

    // A reference to something inside the copied subtree now names the copy;
    // references to anything outside stay as they are.
    template <class T>
    void Remap(T*& reference) const {
        if (auto it = map_.find(reference); it != map_.end()) {
            reference = static_cast<T*>(it->second);
        }
    }
    template <class T>
    void Remap(Handle<T>& reference) const {
        T* target = reference.get();
        if (target == nullptr) {
            return;
        }
        if (auto it = map_.find(target); it != map_.end()) {
            reference = Handle<T>::From(static_cast<T*>(it->second));
        }
    }

  private:
    std::unordered_map<const void*, void*> map_;
};

}  // namespace citydrive
