/*
 * Tests that a value is finite before flushing it; a failed test throws through the shared error
 * routine.
 */
#include "sky_guard.h"

#include <cmath>
#include <stdexcept>

#include "console_float.h"

namespace tovik {

void raise_sky_error(const std::string& text) {
    throw std::runtime_error("Skybox: " + text);
}

float sky_check_float(float value) {
    if (!std::isfinite(value)) raise_sky_error("nonfinite arithmetic");
    return flush_denormal(value);
}

}  // namespace tovik
