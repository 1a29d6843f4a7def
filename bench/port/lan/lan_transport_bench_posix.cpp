// Game payloads per second from a host to a joiner through the transport on
// UDP sockets over 127.0.0.1, one poll per burst, beside a plain
// sendto/recvfrom loop of the same 1200-byte datagrams; with the reliable
// rate and the allocations each payload costs.

#include "lan_bench_support_posix.h"
#include "lan_transport.h"
#include "udp_socket.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using lan_bench::kLoopback;
// Joins a host and a joiner over loopback in one thread, then times bursts sent by the host and
// counts what reaches the joiner's payload handler. The reliable and unreliable runs share one
// routine and differ only in their flags, while the plain run hands the same burst to a shared
// socket helper. Allocation figures are differences of one process-wide counter, so they cover
// both ends together.
constexpr int kBurst = 32;
constexpr std::size_t kPayload = 1180;

struct Pair {
    std::unique_ptr<tovik::lan::LanTransport> host;
    std::unique_ptr<tovik::lan::LanTransport> joiner;
};

bool make_pair(Pair& pair) {
    tovik::lan::LanTransportConfig config;
    config.clock = tovik::lan::lan_steady_clock();
    config.socket_factory = tovik::lan::lan_udp_socket_factory(kLoopback);
    pair.host = std::make_unique<tovik::lan::LanTransport>(config);
    pair.joiner = std::make_unique<tovik::lan::LanTransport>(config);
    // The host opens first, because the joiner needs the port it got from asking for port 0.
    if (!pair.host->host(0) || !pair.joiner->join({kLoopback, pair.host->local_port()})) {
        return false;
    }
    const tovik::lan::LanTransportHandlers none;
    // Neither end has a thread here, so both are polled in turn; the cap turns a failed join into
    // false instead of a hang.
    for (int i = 0; i < 100000 && pair.joiner->state() != 3; ++i) {
        pair.host->poll(none);
        pair.joiner->poll(none);
    }
    return pair.joiner->state() == 3;
}

void transport_rate(benchmark::State& state, std::uint8_t flags) {
    Pair pair;
    if (!make_pair(pair)) {
        state.SkipWithError("the joiner did not join on 127.0.0.1");
        return;
    }
    const std::vector<unsigned char> payload(kPayload, 0x33);
    std::uint64_t received = 0;
    tovik::lan::LanTransportHandlers handlers;
    handlers.payload = [&](std::uint16_t, std::span<const unsigned char>) { ++received; };
    const tovik::lan::LanTransportHandlers none;
    // Read after the join and the handlers are set up, so their allocations stay out of the count.
    const std::uint64_t before = lan_bench::allocations.load();
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            pair.host->send(1, payload, flags);
        }
        pair.joiner->poll(handlers);
        pair.host->poll(none);  // takes the acknowledgements of reliable frames
    }
    const std::uint64_t allocations = lan_bench::allocations.load() - before;
    // Counts payloads received, not sent, so losses lower the rate.
    state.SetItemsProcessed(static_cast<std::int64_t>(received));
    // With 10 iterations 320 payloads are sent; 304 received give 0.95.
    state.counters["delivered_share"] =
        static_cast<double>(received) / static_cast<double>(state.iterations() * kBurst);
    state.counters["allocs_per_payload"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * kBurst);
}

void BM_TransportUnreliable(benchmark::State& state) {
    transport_rate(state, 1);
}
void BM_TransportReliable(benchmark::State& state) {
    transport_rate(state, 5);
}

void BM_PlainBurst(benchmark::State& state) {
    lan_bench::plain_udp_burst(state, kPayload + 20, kBurst);
}

BENCHMARK(BM_TransportUnreliable);
BENCHMARK(BM_TransportReliable);
BENCHMARK(BM_PlainBurst);

}  // namespace
