#pragma once
// What the LAN benchmarks share: the count of every allocation the benchmark
// executable makes, and a plain non-blocking UDP socket on 127.0.0.1 for the
// loops that show what the system itself allows.

#include <atomic>
#include <cstdint>

namespace lan_bench {

extern std::atomic<std::uint64_t> allocations;

inline constexpr std::uint32_t kLoopback = 0x7F000001u;

// A non-blocking UDP socket bound to 127.0.0.1 on a port the system chooses.
int plain_udp_socket();

}  // namespace lan_bench
