#include "sky_guard.h"

#include <cmath>
#include <stdexcept>

#include "console_float.h"

namespace tovik {

float skybox_guard_float(float value) {
    if (!std::isfinite(value)) throw std::runtime_error("Skybox: nonfinite arithmetic");
    return flush_denormal(value);
}

}  // namespace tovik
