// Payloads of the console game's wire per second: 1438-byte payloads from a
// host to a joiner through the rt engine on UDP sockets over 127.0.0.1, one
// poll per burst, beside a plain sendto/recvfrom loop of the same 1450-byte
// datagrams; with the reliable rate (acknowledgements included) and the
// allocations each payload costs once the engine's buffers are reused; and
// the plain loop with each datagram answered by an acknowledgement's size.

#include "lan_bench_support_posix.h"
#include "rt_engine.h"
#include "udp_socket.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using lan_bench::kLoopback;
constexpr int kRtBurst = 32;

struct RtPair {
    std::unique_ptr<tovik::lan::RtEngine> host;
    std::unique_ptr<tovik::lan::RtEngine> joiner;
};

bool make_rt_pair(RtPair& pair) {
    tovik::lan::RtConfig config;
    config.socket_factory = tovik::lan::lan_udp_socket_factory(kLoopback);
    config.address_a = "127.0.0.1";
    pair.host = std::make_unique<tovik::lan::RtEngine>(config);
    pair.joiner = std::make_unique<tovik::lan::RtEngine>(config);
    if (!pair.host->open_host(0) ||
        !pair.joiner->open_join({kLoopback, pair.host->local_port()}, {}, 0)) {
        return false;
    }
    const tovik::lan::RtEngineHandlers none;
    // The handshake waits for one resend of the joiner's connect (two seconds).
    for (int i = 0; i < 5000000 && pair.joiner->state() != tovik::lan::RtEngineState::joined; ++i) {
        pair.host->poll(none);
        pair.joiner->poll(none);
    }
    return pair.joiner->state() == tovik::lan::RtEngineState::joined;
}

void rt_rate(benchmark::State& state, std::uint8_t flags) {
    RtPair pair;
    if (!make_rt_pair(pair)) {
        state.SkipWithError("the joiner did not join on 127.0.0.1");
        return;
    }
    const std::vector<unsigned char> payload(tovik::lan::kRtMaxPayload, 0x33);
    std::uint64_t received = 0;
    tovik::lan::RtEngineHandlers handlers;
    handlers.payload = [&](std::uint16_t, std::span<const unsigned char>) { ++received; };
    const tovik::lan::RtEngineHandlers none;
    // A first round fills the engines' spare buffers.
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < kRtBurst; ++i) {
            pair.host->send(1, payload, flags);
        }
        pair.joiner->poll(handlers);
        pair.host->poll(none);
    }
    received = 0;
    const std::uint64_t before = lan_bench::allocations.load();
    for (auto _ : state) {
        for (int i = 0; i < kRtBurst; ++i) {
            pair.host->send(1, payload, flags);
        }
        pair.joiner->poll(handlers);
        pair.host->poll(none);  // takes the acknowledgements of reliable payloads
    }
    const std::uint64_t allocations = lan_bench::allocations.load() - before;
    state.SetItemsProcessed(static_cast<std::int64_t>(received));
    state.counters["delivered_share"] =
        static_cast<double>(received) / static_cast<double>(state.iterations() * kRtBurst);
    state.counters["allocs_per_payload"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * kRtBurst);
}

void BM_RtUnreliable(benchmark::State& state) {
    rt_rate(state, 0);
}
void BM_RtReliable(benchmark::State& state) {
    rt_rate(state, 4);
}

void BM_RtPlainBurst(benchmark::State& state) {
    lan_bench::plain_udp_burst(state, tovik::lan::kRtMaxPayload + 12, kRtBurst);
}

// The floor of the reliable rate: the wire acknowledges each reliable payload
// at once with a 17-byte datagram of its own (12-byte header, 5-byte body).
void BM_RtPlainBurstAnswered(benchmark::State& state) {
    lan_bench::plain_udp_burst_answered(state, tovik::lan::kRtMaxPayload + 12, 17, kRtBurst);
}

BENCHMARK(BM_RtUnreliable);
BENCHMARK(BM_RtReliable);
BENCHMARK(BM_RtPlainBurst);
BENCHMARK(BM_RtPlainBurstAnswered);

}  // namespace
