/*
 * Changes the process environment through POSIX calls; the 1 makes setenv replace an existing
 * value.
 */
#include <cstdlib>

#include "test_environment.h"

namespace tovik::gfx::vulkan::testing_support {

void set_environment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

void unset_environment(const char* name) { unsetenv(name); }


}  // namespace tovik::gfx::vulkan::testing_support
