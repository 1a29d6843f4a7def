// A hosting transport fed any datagrams through a fake socket: each record of
// the input is one byte choosing the sender (one of four addresses), one byte
// of clock advance, two bytes of length and the datagram. Nothing it receives
// may crash it, and what it sends must always be a valid frame.

#include "lan_fuzz_inbox_socket.h"
#include "lan_transport.h"
#include "lan_wire.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

namespace {

using tovik::lan::LanAddress;
using tovik::lan::fuzz::Inbox;

void must_be_frame(std::span<const unsigned char> data) {
    if (!tovik::lan::parse_frame(data)) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto inbox = std::make_shared<Inbox>();
    auto now = std::make_shared<std::uint64_t>(1000);
    tovik::lan::LanTransportConfig config;
    config.name = "fuzz host";
    config.clock = [now] { return *now; };
    config.socket_factory = [inbox] {
        return std::make_unique<tovik::lan::fuzz::InboxSocket>(inbox, must_be_frame);
    };
    tovik::lan::LanTransport host(std::move(config));
    if (!host.host(47525)) {
        __builtin_trap();
    }
    const tovik::lan::LanTransportHandlers handlers{
        [&](std::uint16_t, std::span<const unsigned char> bytes) {
            const unsigned char reply[1] = {bytes.empty() ? static_cast<unsigned char>(0)
                                                          : bytes[0]};
            (void)host.send(tovik::lan::kLanEveryPeer, reply, 4);
        },
        nullptr, nullptr};
    std::size_t at = 0;
    while (at + 4 <= size) {
        const LanAddress from{0x0A000001u + (data[at] & 3u),
                              static_cast<std::uint16_t>(40000 + (data[at] & 3u))};
        *now += data[at + 1] * 20u;
        const std::size_t length =
            std::min<std::size_t>(data[at + 2] | (data[at + 3] << 8), size - at - 4);
        inbox->datagrams.emplace_back(
            from, std::vector<unsigned char>(data + at + 4, data + at + 4 + length));
        at += 4 + length;
        host.poll(handlers);
    }
    return 0;
}
