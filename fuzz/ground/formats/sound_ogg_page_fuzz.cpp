// Arbitrary bytes through the Ogg page reader: packets or a std::runtime_error.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "ogg_vorbis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        std::size_t total = 0;
        for (const auto& p : tovik::mods::read_ogg_packets(bytes)) total += p.bytes.size();
        if (total > size) std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
