// Any bytes as the console wire's small payloads, an acknowledgement and a
// peer's disconnect notice: what parses is written back and parses again to
// the same fields, and what the reader refuses has the wrong size or magic.

#include "console_wire_codec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> payload(data, size);
    if (const auto ack = tovik::lan::parse_ack_payload(payload)) {
        if (size < 5) __builtin_trap();
        const std::vector<unsigned char> written = tovik::lan::build_ack_payload(*ack);
        const auto again = tovik::lan::parse_ack_payload(written);
        if (!again || again->flags != ack->flags || again->sequence != ack->sequence) __builtin_trap();
        for (std::size_t i = 0; i < written.size(); ++i)
            if (written[i] != data[i]) __builtin_trap();
    } else if (size >= 5) {
        __builtin_trap();
    }
    if (const auto slot = tovik::lan::parse_p2p_peer_disconnect(payload)) {
        if (size != 12) __builtin_trap();
        const std::vector<unsigned char> written = tovik::lan::build_p2p_peer_disconnect(*slot);
        const auto again = tovik::lan::parse_p2p_peer_disconnect(written);
        if (!again || *again != *slot) __builtin_trap();
        for (std::size_t i = 0; i < 8; ++i)
            if (written[i] != data[i]) __builtin_trap();
    } else if (size == 12) {
        // Twelve bytes are refused only for a magic other than the wire's.
        const std::vector<unsigned char> written = tovik::lan::build_p2p_peer_disconnect(0);
        bool same_magic = true;
        for (std::size_t i = 0; i < 4; ++i) same_magic = same_magic && written[i] == data[i];
        if (same_magic) __builtin_trap();
    }
    return 0;
}
