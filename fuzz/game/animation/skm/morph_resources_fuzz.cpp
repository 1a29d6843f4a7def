// The morph-table, shape-name, LPD and curve readers over bytes the fuzzer
// writes whole.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "morph_resources.h"

// Hands the same bytes to each reader in a separate try block, so a refusal by one still lets the
// next run. Lookups and sampling happen only on what a reader accepted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    // Ranges from 1 to 127: a first byte of 130 gives 1 + 3 = 4.
    const std::uint32_t chunks = size > 0 ? 1 + data[0] % 127 : 1;
    for (std::uint32_t kind = 0; kind < 2; ++kind) {
        try {
            (void)tovik::read_morph_table(bytes, kind, 1 + size % 7, chunks);
        } catch (const std::exception&) {
        }
    }
    try {
        const auto names = tovik::read_shape_names(bytes);
        (void)tovik::find_morph_shape(names, "SMILE");
    } catch (const std::exception&) {
    }
    try {
        (void)tovik::read_lpd_table(bytes);
    } catch (const std::exception&) {
    }
    try {
        const auto curve = tovik::read_morph_curve(bytes);
        (void)tovik::sample_morph_curve(curve, 3);
    } catch (const std::exception&) {
    }
    return 0;
}
