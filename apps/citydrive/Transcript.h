#pragma once
#include <ostream>
#include <string>
#include <string_view>

namespace citydrive {

class Engine;

// The readable story of a run: each line stamped with game time.
class Transcript {
  public:
    explicit Transcript(std::ostream& out) : out_(out) {}

    void Line(std::string_view text);
    // Notes every scene the engine loads from now on.
    void FollowScenes(Engine& engine);
    int lines() const { return lines_; }

  private:
    std::ostream& out_;
    int lines_ = 0;
};

}  // namespace citydrive
