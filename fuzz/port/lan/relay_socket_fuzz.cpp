// A relay socket's receive path fed any datagrams through a fake inner
// socket: each record of the input is one byte choosing the sender (the relay
// or a stranger), two bytes of length and the datagram. Nothing may crash it;
// what comes up never exceeds the caller's buffer, and only the relay's Deliver
// frames come up from a virtual address.

#include "lan_fuzz_inbox_socket.h"
#include "relay_socket.h"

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

constexpr LanAddress kRelay{0x7F000009u, 40000};
constexpr LanAddress kStranger{0xC6120009u, 47525};  // a real sender may use any address

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto inbox = std::make_shared<Inbox>();
    std::size_t at = 0;
    while (at + 3 <= size) {
        const LanAddress sender = (data[at] & 1) != 0 ? kRelay : kStranger;
        const std::size_t length =
            std::min<std::size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
        inbox->datagrams.emplace_back(
            sender, std::vector<unsigned char>(data + at + 3, data + at + 3 + length));
        at += 3 + length;
    }
    auto link = std::make_shared<tovik::RelayLink>();
    std::uint64_t now = 0;
    link->clock = [&now] { return now += 1000; };
    link->log = [](const std::string&) {};
    tovik::online::RelayToken token{};
    link->set_ticket(kRelay.address,
                     {.port = kRelay.port, .virtual_address = 0xC6120005u, .ticket = token});
    tovik::RelaySocket socket(std::make_unique<tovik::lan::fuzz::InboxSocket>(inbox), link);
    socket.open(0, {});
    std::vector<unsigned char> buffer(64);
    LanAddress from;
    while (const auto n = socket.receive_from(from, buffer)) {
        if (*n > buffer.size()) {
            __builtin_trap();
        }
        if (from.port == tovik::kRelayedSourcePort &&
            tovik::online::is_virtual_address(from.address) && from != kStranger &&
            link->received_datagrams == 0) {
            __builtin_trap();
        }
    }
    return 0;
}
