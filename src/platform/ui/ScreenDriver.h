#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace citydrive {

class Engine;

// Uses the screens as a person does: waits on what is shown, presses buttons
// and types into fields by their object names. The demo, the autopilot and
// the tests share it. Waits are in game seconds; a step that fails returns
// false and says why in failure().
class ScreenDriver {
  public:
    // `networkIdle` tells whether no backend call is in flight.
    ScreenDriver(Engine& engine, std::function<bool()> networkIdle)
        : engine_(engine), networkIdle_(std::move(networkIdle)) {}

    // Runs frames until the condition holds; false on timeout or when the
    // game asked to quit.
    bool RunUntil(const std::function<bool()>& condition, double seconds);
    // Waits for an active object of this name, then one more frame: a screen
    // that just opened sets itself up in its first frame.
    bool WaitShown(std::string_view name, double seconds = 30);
    // Waits for a shown, interactable button and presses it.
    bool Click(std::string_view name, double seconds = 30);
    bool Type(std::string_view field, const std::string& text);
    // Waits for a shown slider and moves it to `value` as a player would.
    bool Slide(std::string_view name, float value, double seconds = 30);
    // Until no backend call is in flight.
    bool WaitForBackend(double seconds = 30);
    // Until no backend call has been in flight for a few frames, so that a
    // continuation that sends the next call has had its chance.
    bool Settle(double seconds = 120);

    static bool IsShown(std::string_view name);
    // The text of the shown label of this name; empty when none is shown.
    static std::string TextOf(std::string_view name);

    const std::string& failure() const { return failure_; }

  private:
    bool Fail(std::string why);

    Engine& engine_;
    std::function<bool()> networkIdle_;
    std::string failure_;
};

}  // namespace citydrive
