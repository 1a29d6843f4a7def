#pragma once
// Shared by every test executable that makes a Vulkan instance, directly or
// through the window: the software driver and the validation layer stay
// mapped for the whole run. Lavapipe keeps buffers in its own static data;
// once the loader unloads it after an instance, LeakSanitizer reports them as
// leaks of an unknown module, which no suppression can name.

namespace tovik::test {

void keep_vulkan_driver_libraries_loaded();

}  // namespace tovik::test
