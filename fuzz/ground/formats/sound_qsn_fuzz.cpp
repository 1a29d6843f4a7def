// Arbitrary bytes through the QSN header reader and whole-file decoder: every
// outcome must be a clip or a std::runtime_error.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "sample_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        (void)tovik::audio::sample_stream_size(bytes);
    } catch (const std::runtime_error&) {
    }
    try {
        const auto clip = tovik::audio::decode_qsn(bytes);
        if (clip.samples.size() % 28 != 0) std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
