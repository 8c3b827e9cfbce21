#pragma once
#include <map>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"

namespace citydrive {

// Drives an object's animations from named parameters; the game only sets
// and reads boolean ones.
class Animator final : public Component {
  public:
    void SetBool(std::string_view name, bool value) { bools_[std::string(name)] = value; }
    // False for a parameter never set.
    bool GetBool(std::string_view name) const {
        auto it = bools_.find(name);
        return it != bools_.end() && it->second;
    }

  private:
    std::map<std::string, bool, std::less<>> bools_;
};

}  // namespace citydrive
