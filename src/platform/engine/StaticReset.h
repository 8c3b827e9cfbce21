#pragma once
#include <functional>

namespace citydrive {

// Classes with static state register a reset here. Only the test fixture runs
// them, so that every test starts from a fresh process state.
class StaticReset {
  public:
    explicit StaticReset(std::function<void()> reset);
    static void RunAll();
};

}  // namespace citydrive
