// Raw deflate streams: the first two bytes choose the output limit (up to
// 64 KiB, so growth and the limit checks both get exercised). Both builds of
// the decode loop run each stream.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t limit = std::size_t(data[0]) | std::size_t(data[1]) << 8;
    const std::span<const std::uint8_t> stream(data + 2, size - 2);
    std::vector<std::uint8_t> grown;
    bool grown_ok = true;
    try {
        grown = tovik::inflate(stream, limit);
    } catch (const std::runtime_error&) {
        grown_ok = false;
    }
    // Decoding into a fixed buffer must agree with the growing output.
    std::vector<std::uint8_t> fixed(limit);
    try {
        const std::size_t n = tovik::inflate_into(stream, fixed);
        if (!grown_ok || n != grown.size() ||
            !std::equal(grown.begin(), grown.end(), fixed.begin()))
            std::abort();
    } catch (const std::runtime_error&) {
        if (grown_ok) std::abort();
    }
    // The decode loop built for the baseline processor must agree with the
    // one the processor runs (the same where it lacks BMI2).
    tovik::inflate_detail::use_baseline_decode_loop(true);
    try {
        const std::vector<std::uint8_t> baseline = tovik::inflate(stream, limit);
        if (!grown_ok || baseline != grown) std::abort();
    } catch (const std::runtime_error&) {
        if (grown_ok) std::abort();
    }
    tovik::inflate_detail::use_baseline_decode_loop(false);
    return 0;
}
