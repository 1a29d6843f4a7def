#include "flash_timers.h"

#include <algorithm>

#include "console_float.h"

namespace tovik {

void step_flash_timers(float& blindness, float& exposure, float dt) {
    for (float* timer : {&blindness, &exposure})
        if (*timer > 0.0f) *timer = std::max(0.0f, sub_flush_denormal(*timer, dt));
}

}  // namespace tovik
