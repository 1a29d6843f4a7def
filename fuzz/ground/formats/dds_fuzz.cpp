// DDS files through every reader that takes them.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "dds_image.h"

// Gives the same bytes to the full decoder, the level reader and the header queries in turn,
// aborting when a returned size or range is inconsistent.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const tovik::Image image = tovik::read_dds(bytes);
        if (image.rgba.size() != std::size_t(image.width) * image.height * 4) std::abort();
    } catch (const std::runtime_error&) {
    }
    try {
        // An empty result is skipped; returned levels must be views into the input, and may end
        // exactly at its end.
        if (const auto levels = tovik::read_dds_levels(bytes)) {
            for (const auto& level : levels->levels)
                if (level.data() < data || level.data() + level.size() > data + size) std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    try {
        tovik::read_image_info(bytes);
        tovik::dds_block_size(bytes);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
