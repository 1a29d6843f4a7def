#pragma once
// Process environment for the tests, one form per platform.

#include <string>

namespace tovik::gfx::vulkan::testing_support {

void set_environment(const char* name, const std::string& value);
void unset_environment(const char* name);

}  // namespace tovik::gfx::vulkan::testing_support
