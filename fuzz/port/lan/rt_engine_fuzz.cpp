// An rt engine fed any datagrams through a fake socket. The first input byte
// chooses hosting or joining (and the slot count); then each record is one
// byte choosing the sender (one of four addresses), one byte of clock advance
// (in 100 ms steps, so retransmissions and time-outs happen), two bytes of
// length and the datagram. Nothing it receives may crash it, and everything
// it sends must be a well-formed rt datagram.

#include "console_wire_codec.h"
#include "lan_fuzz_inbox_socket.h"
#include "rt_engine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace {

using tovik::lan::LanAddress;
using tovik::lan::fuzz::Inbox;
using tovik::lan::fuzz::InboxSocket;

void check_sent(std::span<const unsigned char> data) {
    if (!tovik::lan::parse_rt_header(data)) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    auto inbox = std::make_shared<Inbox>();
    auto clock = std::make_shared<std::uint64_t>(1000);
    tovik::lan::RtConfig config;
    config.max_slots = static_cast<std::uint16_t>(1 + (data[0] >> 1) % 8);
    config.address_a = "10.0.0.1";
    config.clock = [clock] { return *clock; };
    config.socket_factory = [inbox] { return std::make_unique<InboxSocket>(inbox, check_sent); };
    tovik::lan::RtEngine engine(std::move(config));
    const LanAddress senders[4] = {
        {0x0A000002, 3658}, {0x0A000003, 3658}, {0x0A000004, 4000}, {0x7F000001, 50000}};
    const bool hosting = (data[0] & 1) != 0;
    if (hosting ? !engine.open_host(3658) : !engine.open_join(senders[0], senders[2], 0)) {
        return 0;
    }
    tovik::lan::RtEngineHandlers handlers;
    handlers.payload = [&](std::uint16_t peer, std::span<const unsigned char> bytes) {
        engine.send(peer, bytes, 4);
    };
    std::size_t at = 1;
    while (size - at >= 4) {
        const LanAddress from = senders[data[at] & 3];
        *clock += 100u * data[at + 1];
        const std::size_t length =
            std::min<std::size_t>(data[at + 2] | data[at + 3] << 8, size - at - 4);
        inbox->datagrams.emplace_back(
            from, std::vector<unsigned char>(data + at + 4, data + at + 4 + length));
        at += 4 + length;
        engine.poll(handlers);
    }
    const unsigned char ping[] = {1, 2, 3};
    engine.send(tovik::lan::kRtEveryPeer, ping, 0);
    *clock += 40000;
    engine.poll(handlers);
    engine.close();
    return 0;
}
