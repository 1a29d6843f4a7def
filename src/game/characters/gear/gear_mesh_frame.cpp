/*
 * Narrows a container size to the 32-bit counts that gear records store, throwing on a larger one
 * instead of letting it wrap.
 */
#include "gear_mesh_frame.h"

#include <limits>

namespace tovik {

std::uint32_t gear_mesh_count(std::size_t count, const char* what) {
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        throw std::runtime_error(std::string("Weapon model drawing: the frame mesh holds more ") +
                                 what + " than 32-bit gear records can place.");
    }
    return static_cast<std::uint32_t>(count);
}

}  // namespace tovik
