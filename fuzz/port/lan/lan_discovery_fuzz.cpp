// The discovery readers over any datagram: an accepted announcement writes
// back to the same 50 bytes, and an accepted probe is exactly one written
// from its own version and build.

#include "lan_wire.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> datagram(data, size);
    if (const auto info = tovik::lan::parse_announcement(datagram)) {
        const std::vector<unsigned char> again = tovik::lan::write_announcement(*info);
        // A name field with bytes after its first zero reads shorter; the rest matches.
        if (again.size() != size || tovik::lan::parse_announcement(again) != info) {
            __builtin_trap();
        }
    }
    if (tovik::lan::is_probe(datagram)) {
        tovik::lan::LanWireReader r(datagram.subspan(8));
        const std::uint16_t version = r.u16();
        const std::uint32_t build = r.u32();
        const std::vector<unsigned char> again = tovik::lan::write_probe(version, build);
        if (!std::equal(again.begin(), again.end(), datagram.begin(), datagram.end())) {
            __builtin_trap();
        }
    }
    (void)tovik::lan::parse_frame(datagram);
    (void)tovik::lan::parse_join_request(datagram);
    return 0;
}
