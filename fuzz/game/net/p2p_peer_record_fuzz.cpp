// Any bytes as a peer record: what parses must be written back to the same
// fields.

#include "console_wire_codec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto record = tovik::lan::parse_p2p_peer_record({data, size});
    if (!record) {
        // A refusal is accepted without asking for its reason.
        return 0;
    }
    // Neither address text may be longer than 16 characters.
    if (record->address_a.size() > 16 || record->address_b.size() > 16) {
        __builtin_trap();
    }
    // Fields are compared rather than bytes, so the rebuilt record may differ from the input where
    // no field shows it. Testing again first keeps an empty result from being dereferenced.
    const auto again =
        tovik::lan::parse_p2p_peer_record(tovik::lan::build_p2p_peer_record(*record));
    if (!again || again->address_a != record->address_a || again->address_b != record->address_b ||
        again->port_a != record->port_a || again->port_b != record->port_b ||
        again->slot != record->slot || again->self != record->self || again->you != record->you ||
        again->block != record->block) {
        __builtin_trap();
    }
    return 0;
}
