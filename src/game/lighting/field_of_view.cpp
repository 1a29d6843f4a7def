#include "field_of_view.h"

namespace tovik {

float& current_fov_angle() {
    static float angle = 0.0f;
    return angle;
}

}  // namespace tovik
