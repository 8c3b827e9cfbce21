#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace citydrive {

// A scene animation reduced to what the game relies on: it plays each time
// its object becomes active, and calls its events at their moments of game
// time. Deactivating the object stops it.
class Animation final : public Component {
  public:
    struct Event {
        double time;
        std::function<void()> call;
    };
    std::vector<Event> events;
    double length = 1;

    bool isPlaying() const { return playing_; }
    void OnEnable() override;
    void OnDisable() override { playing_ = false; }

  private:
    Routine Play();
    bool playing_ = false;
};

}  // namespace citydrive
