// The relay datagram reader over any bytes: an accepted datagram writes back
// to the same bytes, except byte 5, which the reader does not judge. The
// relay records of the lobby connection are read too.

#include "relay_datagram.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> bytes(data, size);
    if (const auto datagram = tovik::online::decode_relay_datagram(bytes)) {
        std::vector<unsigned char> again = tovik::online::encode_relay_datagram(*datagram);
        again[5] = bytes[5];
        if (again.size() != size || !std::equal(again.begin(), again.end(), bytes.begin()) ||
            datagram->payload.size() > tovik::online::kRelayMaxPayload) {
            __builtin_trap();
        }
    }
    if (const auto ticket = tovik::online::parse_relay_ticket(bytes)) {
        if (ticket->port == 0 || !tovik::online::is_virtual_address(ticket->virtual_address)) {
            __builtin_trap();
        }
    }
    (void)tovik::online::parse_relay_peer(bytes);
    return 0;
}
