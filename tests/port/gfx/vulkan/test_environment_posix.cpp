#include <dlfcn.h>

#include <cstdlib>

#include "test_environment.h"

namespace tovik::gfx::vulkan::testing_support {

void set_environment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

void unset_environment(const char* name) { unsetenv(name); }

void keep_driver_libraries_loaded() {
    for (const char* library : {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so"}) {
        dlopen(library, RTLD_NOW | RTLD_NODELETE);
    }
}

}  // namespace tovik::gfx::vulkan::testing_support
