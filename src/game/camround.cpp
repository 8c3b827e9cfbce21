/*
 * While the button is held the object turns by f_difX, and i_direction keeps the sign for the
 * drift of 0.1 per update after release. A press zeroes f_difX, so letting go before any turn
 * leaves the object still. Until the first press, i_direction is 3 and the drift is 0.3.
 */
#include "game/camround.h"

#include <cmath>

#include "platform/engine/Input.h"
#include "platform/engine/Transform.h"

namespace citydrive {

void camround::Update() {
    const float x = Input::GetAxis("Mouse X");
    if (Input::GetMouseButtonDown(0)) {
        f_difX = 0;
    } else if (Input::GetMouseButton(0)) {
        f_difX = std::fabs(f_lastX - x);
        if (f_lastX < x) {
            i_direction = 1;
            transform().Rotate({0, f_difX, 0});
        }
        if (f_lastX > x) {
            i_direction = -1;
            transform().Rotate({0, -f_difX, 0});
        }
        f_lastX = -x;
    } else if (f_difX != 0) {
        f_difX = 0.1f;
        transform().Rotate({0, f_difX * static_cast<float>(i_direction), 0});
    }
}

}  // namespace citydrive
