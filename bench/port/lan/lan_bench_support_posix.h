#pragma once
// What the LAN benchmarks share: the count of every allocation the benchmark
// executable makes, and a plain non-blocking UDP socket on 127.0.0.1 for the
// loops that show what the system itself allows.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace lan_bench {

extern std::atomic<std::uint64_t> allocations;

inline constexpr std::uint32_t kLoopback = 0x7F000001u;

// A non-blocking UDP socket bound to 127.0.0.1 on a port the system chooses.
int plain_udp_socket();

// Bursts of `burst` datagrams of `size` bytes by plain sendto, then recvfrom
// until nothing waits: what the system allows beside a transport's bursts.
void plain_udp_burst(benchmark::State& state, std::size_t size, int burst);

// The same bursts with every datagram answered at once by a `reply`-byte
// datagram that the sender then takes (none when `reply` is 0): the least a
// wire that acknowledges each datagram on its own asks of the system.
void plain_udp_burst_answered(benchmark::State& state, std::size_t size, std::size_t reply,
                              int burst);

}  // namespace lan_bench
