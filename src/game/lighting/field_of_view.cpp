#include "field_of_view.h"

namespace tovik {

float& current_fov_angle() {
    // Per game thread: two consoles played on two threads of one process
    // each keep their own camera's angle.
    thread_local float angle = 0.0f;
    return angle;
}

}  // namespace tovik
