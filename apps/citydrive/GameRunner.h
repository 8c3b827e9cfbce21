#pragma once
#include <functional>
#include <memory>

#include "platform/engine/Clock.h"
#include "platform/engine/Engine.h"
#include "platform/ui/ScreenDriver.h"

namespace citydrive {

// Runs the build's scenes headless: an engine on the given clock with the
// platform's services and frames paced by the network, every scene
// registered, the start scene opened as the engine does at launch.
class GameRunner {
  public:
    explicit GameRunner(std::unique_ptr<Clock> clock = std::make_unique<SimulatedClock>());
    GameRunner(const GameRunner&) = delete;
    GameRunner& operator=(const GameRunner&) = delete;
    ~GameRunner();

    void Launch();
    Engine& engine() { return *engine_; }
    ScreenDriver& screens() { return driver_; }
    // Runs frames until the condition holds or `maxSeconds` of game time
    // pass; false on timeout or when the game asked to quit.
    bool RunUntil(const std::function<bool()>& condition, double maxSeconds);

  private:
    std::unique_ptr<Engine> engine_;
    ScreenDriver driver_;
};

}  // namespace citydrive
