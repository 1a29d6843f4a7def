#include <dlfcn.h>

#include <initializer_list>

#include "driver_libraries.h"

namespace tovik::test {

void keep_vulkan_driver_libraries_loaded() {
    // Either may be missing on a machine without Vulkan; the tests that need
    // a device then skip on their own.
    for (const char* library : {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so"}) {
        dlopen(library, RTLD_NOW | RTLD_NODELETE);
    }
}

}  // namespace tovik::test
