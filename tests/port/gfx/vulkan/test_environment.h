#pragma once
// Process environment for the tests, one form per platform.

#include <string>

namespace tovik::gfx::vulkan::testing_support {

void set_environment(const char* name, const std::string& value);
void unset_environment(const char* name);
// Keeps the software driver and the validation layer mapped for the whole
// run, so that what they leak on their own is reported under their names
// (and suppressed) rather than as unknown code after they are unloaded.
void keep_driver_libraries_loaded();

}  // namespace tovik::gfx::vulkan::testing_support
