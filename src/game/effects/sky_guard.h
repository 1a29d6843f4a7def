#pragma once
// The sky's guarded float step: the console's sky code never met a NaN or
// an infinity, so one here is refused instead of drawn.

namespace tovik {

// A NaN or infinity throws "Skybox: nonfinite arithmetic"; a denormal
// becomes a zero of its sign; every other value passes.
float skybox_guard_float(float value);

}  // namespace tovik
