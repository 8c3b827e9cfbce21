#pragma once
#include <optional>
#include <string>

#include "platform/engine/Math.h"

namespace citydrive {

class Transcript;
namespace view {
class SceneView;
}

// What a script driving the window needs to see, written to the transcript:
// the controls drawn (panels, buttons, fields, sliders) with their
// rectangles in window pixels whenever that set changes and has settled,
// and the vehicle's place whenever it has moved a metre since the last line.
// A screen lays itself out over its first frames (a control shows for one
// frame and hides once its owner starts): a script that clicks at a place
// it read before that would miss, so a set is written once it has held
// for a few frames. The toast, which moves as it fades, is no control.
class WindowTrace {
  public:
    void AfterFrame(const view::SceneView& view, Transcript& transcript);

    // The controls line for what the view drew last; empty when none shows.
    static std::string ControlsLine(const view::SceneView& view);

  private:
    static constexpr int kSettledFrames = 4;
    std::string controls_;
    std::string seen_;
    int seenFrames_ = 0;
    std::optional<Vector3> vehicle_;
};

}  // namespace citydrive
