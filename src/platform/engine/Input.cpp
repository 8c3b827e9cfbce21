/*
 * Keeps one pointer state that the press, release and move calls write and the button and axis
 * queries read. Down, up and movement last until EndFrame clears them, so it must run after the
 * frame's readers; held lasts until the release.
 */
#include "platform/engine/Input.h"

#include <string_view>

#include "platform/engine/StaticReset.h"

namespace citydrive {

namespace {
struct PointerState {
    bool held = false;
    bool down = false;
    bool up = false;
    float dx = 0;
    float dy = 0;
};
PointerState pointer;
const StaticReset resetInput{[] { Input::Reset(); }};
}  // namespace

bool Input::GetMouseButtonDown(int button) { return button == 0 && pointer.down; }
bool Input::GetMouseButton(int button) { return button == 0 && pointer.held; }
bool Input::GetMouseButtonUp(int button) { return button == 0 && pointer.up; }

float Input::GetAxis(const char* axis) {
    const std::string_view name(axis);
    if (name == "Mouse X") {
        return pointer.dx;
    }
    if (name == "Mouse Y") {
        return pointer.dy;
    }
    return 0;
}

void Input::PressPointer() {
    // A repeated press while held raises no second down.
    if (!pointer.held) {
        pointer.held = true;
        pointer.down = true;
    }
}

void Input::ReleasePointer() {
    if (pointer.held) {
        pointer.held = false;
        pointer.up = true;
    }
}

void Input::MovePointer(float dx, float dy) {
    // Moves add up: 2 then 3 within a frame read as 5.
    pointer.dx += dx;
    pointer.dy += dy;
}

void Input::EndFrame() {
    pointer.down = false;
    pointer.up = false;
    pointer.dx = 0;
    pointer.dy = 0;
}

void Input::Reset() { pointer = {}; }

}  // namespace citydrive
