#pragma once
// Bounded waits of the LAN tests: a real socket is polled a millisecond apart
// up to a generous deadline, so no test hangs on a lost datagram and none
// fails because a loaded machine ran a peer late.

#include "lan_socket.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <thread>

namespace tovik::lan::test {

// How long a test waits for a peer: a loaded machine may keep one waiting
// for seconds, and only a lost exchange meets the deadline.
inline constexpr std::chrono::seconds kPeerDeadline{60};

// Receive attempts 1 ms apart until a datagram comes or the deadline passes.
std::optional<std::size_t> receive_within(LanSocket& socket, LanAddress& from,
                                          std::span<unsigned char> buffer);

// Calls `step` `interval` apart until `done` holds or the deadline passes.
template <class Done, class Step>
void poll_until(Done done, Step step,
                std::chrono::milliseconds interval = std::chrono::milliseconds(1)) {
    const auto give_up = std::chrono::steady_clock::now() + kPeerDeadline;
    while (!done() && std::chrono::steady_clock::now() < give_up) {
        step();
        std::this_thread::sleep_for(interval);
    }
}

// The Python peer a CTest fixture started on 127.0.0.1 (its port in
// TOVIK_LAN_PEER_PORT); no value outside such a fixture.
std::optional<LanAddress> python_peer_from_env();

// The Python peer's results so far: its answer to "ctl status", or what kept
// the question from being asked or answered in time.
std::string python_peer_status(const LanAddress& peer);

// 127.0.0.1 in host order.
inline constexpr std::uint32_t kLocalhost = 0x7F000001u;

}  // namespace tovik::lan::test
