#pragma once
#include <cstdint>

namespace citydrive {

// Something a component finds on its object or its parents (a body, a
// controller), kept until the engine's structure version moves: components
// added or removed, objects made, destroyed or moved under other parents.
// A lookup every step becomes a comparison.
template <class T>
class StructureKept {
  public:
    // The kept value while `version` is the one it was found at; otherwise
    // `lookUp()` finds it again.
    template <class LookUp>
    T* Get(std::uint64_t version, LookUp&& lookUp) const {
        if (version_ != version) {
            value_ = lookUp();
            version_ = version;
        }
        return value_;
    }

  private:
    mutable T* value_ = nullptr;
    // The engine's versions start at 1, so nothing is kept at first.
    mutable std::uint64_t version_ = 0;
};

}  // namespace citydrive
