// The window probes Vulkan presentation, so the driver libraries stay mapped
// for the run, as in the Vulkan back end's tests.
#include "driver_libraries.h"

namespace vulkan_driver_pin {
namespace {

const bool pinned = [] {
    tovik::test::keep_vulkan_driver_libraries_loaded();
    return true;
}();

}  // namespace
}  // namespace vulkan_driver_pin
