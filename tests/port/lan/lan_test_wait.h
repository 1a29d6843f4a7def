#pragma once
// Bounded waits of the LAN tests: a real socket is polled a limited number of
// times, a millisecond apart, so no test can hang on a lost datagram.

#include "lan_socket.h"

#include <cstddef>
#include <optional>
#include <span>

namespace tovik::lan::test {

// At most `polls` receive attempts, 1 ms apart (5 s with the default).
std::optional<std::size_t> receive_within(LanSocket& socket, LanAddress& from,
                                          std::span<unsigned char> buffer, int polls = 5000);

// 127.0.0.1 in host order.
inline constexpr std::uint32_t kLocalhost = 0x7F000001u;

}  // namespace tovik::lan::test
