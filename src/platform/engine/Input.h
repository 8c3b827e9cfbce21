#pragma once

namespace citydrive {

// The pointer as the frame sees it. The autopilot and tests press, drag and
// release; the engine clears the one-frame flags at the end of each frame.
class Input {
  public:
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonUp(int button);
    // "Mouse X" and "Mouse Y": the pointer's movement in this frame.
    static float GetAxis(const char* axis);

    static void PressPointer();
    static void ReleasePointer();
    static void MovePointer(float dx, float dy);

    static void EndFrame();
    static void Reset();
};

}  // namespace citydrive
