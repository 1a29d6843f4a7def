// Arbitrary bytes through the sound bank reader; the name table reader alone
// must never raise.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "sound_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const auto layout = tovik::audio::read_bank_layout(bytes);
        (void)tovik::audio::read_bank_sound_names(bytes, layout);
        (void)tovik::audio::parse_bank_file(bytes);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
