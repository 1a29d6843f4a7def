/*
 * Steps a category's counter until the caller's lookup reports an unused ID, and gives up after
 * one full lap of the indices.
 */
#include "dynamic_object_id.h"

#include <stdexcept>
#include <string>

namespace tovik {

std::uint32_t allocate_dynamic_object_id(DynamicIdCounters& counters, std::int32_t category,
                                         const std::function<bool(std::uint32_t)>& in_use) {
    // The mask keeps the array index below 256; a category of -1 becomes 255.
    const std::uint32_t c = static_cast<std::uint32_t>(category) & 0xFFu;
    std::int32_t& counter = counters[c];
    for (std::uint32_t tries = 0; tries < 0x10000; ++tries) {
        // The step comes before the test, so a zeroed counter yields index 1 first.
        counter = counter + 1 < 0x10000 ? counter + 1 : 0;
        const std::uint32_t candidate = (c << 16) | (static_cast<std::uint32_t>(counter) & 0xFFFFu);
        if (!in_use) {
            throw std::runtime_error("Object ID lookup 0040c080: no registry host");
        }
        if (!in_use(candidate)) {
            return candidate;
        }
    }
    // The console retried forever here.
    throw std::runtime_error("Object dynamic ID 0040c240: every index of category " +
                             std::to_string(c) + " is registered (the original loops forever)");
}

}  // namespace tovik
