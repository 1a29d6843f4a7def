/*
 * Grows the byte payload that command records point into: new bytes go at the old end, whose
 * position is returned.
 */
#include "command_list.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace tovik::gfx {

std::uint32_t CommandList::append_payload(std::span<const std::uint8_t> bytes) {
    return append_payload(bytes.data(), bytes.size());
}

std::uint32_t CommandList::append_payload(const void* data, std::size_t size) {
    const std::size_t offset = payload.size();
    // Subtracting avoids computing offset + size first, which could wrap where size_t has 32 bits.
    if (size > std::numeric_limits<std::uint32_t>::max() - offset) {
        throw std::runtime_error("gfx: a command list's payload cannot grow beyond 4 GiB.");
    }
    payload.resize(offset + size);
    if (size != 0) std::memcpy(payload.data() + offset, data, size);
    return static_cast<std::uint32_t>(offset);
}

}  // namespace tovik::gfx
