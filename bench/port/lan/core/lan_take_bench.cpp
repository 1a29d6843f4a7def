// The core's take accessors beside what they stand for. Goal for both: at
// least 0.8 of the peer's rate (ratio of items per second).
// - BM_TakeQueue: a queue of 10,000 received records moved out to the
//   caller and back, beside a plain std::vector move out and back of a
//   vector held in memory.
// - BM_EraseJournalKind: one event kind erased from a 10,000-event journal
//   (every other event of that kind), beside std::stable_partition of the
//   same vector and the erase of its tail.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_journal_event.h"
#include "lan_net_received.h"
#include "lan_net_generic_messages_takes.h"
#include "lan_net_generic_messages.h"
#include "lan_net_journal.h"

namespace {

using tovik::lan::LanNetCore;
constexpr std::size_t kRecords = 10'000;

std::vector<tovik::lan::RemoteQuip> quips() {
    std::vector<tovik::lan::RemoteQuip> records(kRecords);
    for (std::size_t i = 0; i < kRecords; ++i) records[i].order = i + 1;
    return records;
}

std::vector<tovik::lan::RemoteHumanLifecycle> journal() {
    std::vector<tovik::lan::RemoteHumanLifecycle> events(kRecords);
    for (std::size_t i = 0; i < kRecords; ++i) {
        events[i].order = i + 1;
        events[i].kind = i % 2 == 0 ? 20 : 7;
    }
    return events;
}

void BM_TakeQueue(benchmark::State& state) {
    tovik::lan::test::RecordingTransport transport;
    tovik::lan::test::RecordingLibrary library;
    LanNetCore core(transport, [] { return std::uint64_t{0}; }, true, library.library());
    core.generic_messages().generic_queues().received_quips = quips();
    for (auto _ : state) {
        std::vector<tovik::lan::RemoteQuip> taken = core.generic_messages().take_received_quips();
        benchmark::DoNotOptimize(taken.data());
        benchmark::ClobberMemory();
        core.generic_messages().generic_queues().received_quips = std::move(taken);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRecords));
}
BENCHMARK(BM_TakeQueue);

void BM_TakeQueuePeerVectorMove(benchmark::State& state) {
    // The queue lives in memory the loop cannot see through, as the core's
    // queue does: without the escape the compiler keeps the three pointers
    // in registers and the peer measures an empty loop.
    std::vector<tovik::lan::RemoteQuip> queue = quips();
    benchmark::DoNotOptimize(&queue);
    for (auto _ : state) {
        std::vector<tovik::lan::RemoteQuip> taken = std::exchange(queue, {});
        benchmark::DoNotOptimize(taken.data());
        benchmark::ClobberMemory();
        queue = std::move(taken);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRecords));
}
BENCHMARK(BM_TakeQueuePeerVectorMove);

void BM_EraseJournalKind(benchmark::State& state) {
    tovik::lan::test::RecordingTransport transport;
    tovik::lan::test::RecordingLibrary library;
    LanNetCore core(transport, [] { return std::uint64_t{0}; }, true, library.library());
    const std::vector<tovik::lan::RemoteHumanLifecycle> full = journal();
    for (auto _ : state) {
        state.PauseTiming();
        core.journal().remote_records = full;
        state.ResumeTiming();
        core.journal().erase_journal_kind(20);
        benchmark::DoNotOptimize(core.journal().remote_records.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRecords));
}
BENCHMARK(BM_EraseJournalKind);

void BM_EraseJournalKindPeerStablePartition(benchmark::State& state) {
    const std::vector<tovik::lan::RemoteHumanLifecycle> full = journal();
    std::vector<tovik::lan::RemoteHumanLifecycle> events;
    for (auto _ : state) {
        state.PauseTiming();
        events = full;
        state.ResumeTiming();
        const auto kept = std::stable_partition(
            events.begin(), events.end(),
            [](const tovik::lan::RemoteHumanLifecycle& e) { return e.kind != 20; });
        events.erase(kept, events.end());
        benchmark::DoNotOptimize(events.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRecords));
}
BENCHMARK(BM_EraseJournalKindPeerStablePartition);

}  // namespace
