#include "driver_libraries.h"

namespace tovik::test {

// Windows drivers are not checked for leaks.
void keep_vulkan_driver_libraries_loaded() {}

}  // namespace tovik::test
