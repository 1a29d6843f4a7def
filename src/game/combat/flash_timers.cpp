/*
 * Counts each running timer down through area_effect_float, which checks the raw difference before
 * the clamp: 0.01 less a dt of 0.03 gives -0.02, stored as 0.
 */
#include "flash_timers.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "console_float.h"

namespace tovik {

float area_effect_float(float value) {
    if (!std::isfinite(value)) throw std::runtime_error("Area effect: nonfinite arithmetic");
    return flush_denormal(value);
}

void step_flash_timers(float& blindness, float& exposure, float dt) {
    for (float* timer : {&blindness, &exposure})
        if (*timer > 0.0f) *timer = std::max(area_effect_float(*timer - dt), 0.0f);
}

}  // namespace tovik
