#pragma once
#include "platform/engine/Engine.h"
#include "platform/engine/Handle.h"
#include "platform/engine/StaticReset.h"

namespace citydrive {

// A class's static reference to "the one in the scene": the instance that
// enabled last, or the one found in the loaded scenes at the first asking.
// It reads as empty once its object is gone, and is emptied between tests.
template <class T>
class SceneInstance : public Handle<T> {
  public:
    SceneInstance() = default;
    SceneInstance(const SceneInstance&) = delete;
    SceneInstance& operator=(const SceneInstance&) = delete;

    SceneInstance& operator=(const Handle<T>& instance) {
        Handle<T>::operator=(instance);
        return *this;
    }
    // Called from OnEnable: the instance enabled last is the one kept.
    void Enabled(T& instance) { *this = instance.template handle<T>(); }

    // The kept instance, or else the first active one of the loaded scenes,
    // then kept; nullptr when there is none.
    T* Find() {
        if (T* kept = this->get()) {
            return kept;
        }
        T* found = FindObjectOfType<T>();
        *this = Handle<T>::From(found);
        return found;
    }

  private:
    StaticReset reset_{[this] { this->reset(); }};
};

}  // namespace citydrive
