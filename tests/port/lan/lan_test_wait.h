#pragma once
// Bounded waits of the LAN tests: a real socket is polled a limited number of
// times, a millisecond apart, so no test can hang on a lost datagram.

#include "lan_socket.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace tovik::lan::test {

// At most `polls` receive attempts, 1 ms apart (5 s with the default).
std::optional<std::size_t> receive_within(LanSocket& socket, LanAddress& from,
                                          std::span<unsigned char> buffer, int polls = 5000);

// The Python peer a CTest fixture started on 127.0.0.1 (its port in
// TOVIK_LAN_PEER_PORT); no value outside such a fixture.
std::optional<LanAddress> python_peer_from_env();

// The Python peer's results so far: its answer to "ctl status", or what kept
// the question from being asked or answered within 5 s.
std::string python_peer_status(const LanAddress& peer);

// 127.0.0.1 in host order.
inline constexpr std::uint32_t kLocalhost = 0x7F000001u;

}  // namespace tovik::lan::test
