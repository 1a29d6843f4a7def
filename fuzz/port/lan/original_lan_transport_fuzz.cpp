// The console-wire transport's payload inspection and held-message search fed
// any payloads. Each record is one byte of peer index (0 to 9, so peers
// without names are covered), two bytes of length and the payload; a record
// whose peer byte has its top bit set instead asks for a held message of the
// class and type in its next two bytes. A taken message must have the asked
// length, and names never grow past 14 bytes.

#include "original_lan_transport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovik::lan::OriginalLanConfig config;
    config.log_line = [](const std::string&) {};
    tovik::lan::OriginalLanTransport transport(std::move(config));
    const tovik::lan::LanTransportHandlers handlers;
    std::size_t at = 0;
    while (size - at >= 3) {
        const std::uint8_t head = data[at];
        if ((head & 0x80) != 0) {
            const std::size_t length = head & 0x1F;
            const auto found = transport.take_held_message(data[at + 1], data[at + 2], length);
            if (found && found->bytes.size() != length) {
                __builtin_trap();
            }
            at += 3;
            continue;
        }
        const auto peer = static_cast<std::uint16_t>(head % 10);
        std::size_t length = data[at + 1] | (std::size_t{data[at + 2]} << 8);
        at += 3;
        length = std::min(length, size - at);
        transport.take_payload(peer, std::span<const unsigned char>(data + at, length), handlers);
        at += length;
        if (transport.peer_name(peer).size() > 14) {
            __builtin_trap();
        }
    }
    return 0;
}
