#include <cstdlib>

#include "test_environment.h"

namespace tovik::gfx::vulkan::testing_support {

void set_environment(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }

// An empty value removes the variable on Windows.
void unset_environment(const char* name) { _putenv_s(name, ""); }

}  // namespace tovik::gfx::vulkan::testing_support

namespace tovik::gfx::vulkan::testing_support {

void keep_driver_libraries_loaded() {}

}  // namespace tovik::gfx::vulkan::testing_support
