#include "spawned_actor_image.h"

#include <stdexcept>

#include "level_load_memory.h"

namespace tovik {

std::uint32_t spawned_actor_read(LevelLoadMemory& memory, std::uint32_t address,
                                 std::uint32_t size) {
    if (size != 1 && size != 2 && size != 4) throw std::invalid_argument("spawned actor read size");
    // Byte by byte, so that an unwritten byte reads 0 whether or not the
    // owner sealed the image.
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint32_t at = address + i;
        if (memory.contains(at)) value |= memory.read(at, 1) << (8 * i);
    }
    return value;
}

void spawned_actor_write(LevelLoadMemory& memory, std::uint32_t address, std::uint32_t size,
                         std::uint32_t value) {
    if (size != 1 && size != 2 && size != 4) {
        throw std::invalid_argument("spawned actor write size");
    }
    memory.write(address, size, value);
}

}  // namespace tovik
