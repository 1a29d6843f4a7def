// Arbitrary bytes through the VPK decoders: the whole-file decoder and a
// ring-buffered stream reading the same bytes chunk by chunk, with requests
// that make it wrap and rewind. Every outcome must be a result or a
// std::runtime_error.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "sample_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        (void)tovik::audio::decode_vpk(bytes);
    } catch (const std::runtime_error&) {
    }
    try {
        auto reader = [bytes](std::uint64_t offset, std::uint64_t count) {
            if (offset >= bytes.size()) return std::vector<std::uint8_t>{};
            const auto n = std::min<std::uint64_t>(count, bytes.size() - offset);
            return std::vector<std::uint8_t>(bytes.begin() + offset, bytes.begin() + offset + n);
        };
        auto stream = tovik::audio::make_stream_source(bytes, reader, true, bytes.size());
        const std::uint64_t total = stream.header.data_size / 16 * 28;
        for (std::uint64_t want : {total / 3, total, std::uint64_t{1}, total + 1})
            stream.decode_until(want);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
