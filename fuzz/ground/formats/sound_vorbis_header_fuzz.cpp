// Arbitrary bytes as Vorbis packets: the first byte picks the block sizes of a
// fixed identification header, the rest is read as a setup header and, when it
// is accepted, as a run of audio packets. Every outcome must be decoded floats
// or a std::runtime_error; the setup bounds keep the memory small.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "vorbis_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::vector<std::uint8_t> id = {1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0,
                                    static_cast<std::uint8_t>(1 + data[1] % 3), 0x44, 0xAC, 0, 0};
    id.resize(28, 0);
    id.push_back(data[0]);
    id.push_back(1);
    tovik::audio::VorbisDecoder d;
    try {
        d.parse_vorbis_identification(id);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::span<const std::uint8_t> rest(data + 2, size - 2);
    try {
        std::vector<std::uint8_t> setup = {5, 'v', 'o', 'r', 'b', 'i', 's'};
        setup.insert(setup.end(), rest.begin(), rest.end());
        d.parse_vorbis_setup(setup);
    } catch (const std::runtime_error&) {
        return 0;
    }
    // Accepted: the same bytes cut into audio packets of growing length.
    std::vector<float> out;
    try {
        for (std::size_t at = 0, n = 1; at < rest.size(); at += n, n = n * 2 + 1) {
            const std::size_t take = std::min(n, rest.size() - at);
            const std::uint64_t frames = d.decode_vorbis_packet(rest.subspan(at, take), out);
            if (frames > 8192 || out.size() % d.channels != 0) std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
