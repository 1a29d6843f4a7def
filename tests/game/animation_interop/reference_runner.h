#pragma once
// Runs the Python reference model (animation_reference.py) with the first
// python3 that has numpy, in a scratch folder of its own.

#include <string>

#include "python_reference.h"

namespace tovik::test {

// Runs the model with `arguments`; returns "" on success or what went wrong.
std::string run_animation_reference(const std::string& arguments);

}  // namespace tovik::test
