#pragma once
// Runs a Python reference model with the first python3 that has numpy.

#include <string>

namespace tovik::test {

// Runs `script` with `arguments`; returns "" on success or what went wrong
// (no python3 with numpy, or the script failed).
std::string run_python_reference(const std::string& script, const std::string& arguments);

}  // namespace tovik::test
