#pragma once

#include <string>
// The sky's guarded float step: the console's sky code never met a NaN or
// an infinity, so one here is refused instead of drawn.

namespace tovik {

// A NaN or infinity throws "Skybox: nonfinite arithmetic"; a denormal
// becomes a zero of its sign; every other value passes.
float sky_check_float(float value);

// Throws a runtime error whose message is "Skybox: " + text.
[[noreturn]] void raise_sky_error(const std::string& text);

}  // namespace tovik
