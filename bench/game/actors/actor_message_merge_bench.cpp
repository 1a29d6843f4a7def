// The message stage delivers the snapshots of every actor in one global
// order by merging them through a min-heap of one entry per actor. Beside it,
// the flat bound: sorting the same records by sequence number. Both reuse
// their storage from frame to frame, as a steady frame does.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "actor_message_merge.h"
#include "solo_actor_impl.h"

namespace {

using namespace tovik;
using QueuedMessage = SoloActorSimulation::Impl::QueuedMessage;

constexpr std::size_t kActors = 256;
constexpr std::size_t kMessages = 100000;

// Messages queued in a random actor order, numbered as the global counter
// does: each actor's snapshot rises, the actors interleave.
std::vector<std::vector<QueuedMessage>> snapshots() {
    std::vector<std::vector<QueuedMessage>> out(kActors);
    std::mt19937 random(115);
    for (std::uint64_t sequence = 1; sequence <= kMessages; ++sequence) {
        QueuedMessage message;
        message.sequence = sequence;
        message.kind = static_cast<std::uint32_t>(sequence % 22);
        out[random() % kActors].push_back(std::move(message));
    }
    return out;
}

void BM_MessageHeapMerge(benchmark::State& state) {
    const auto lists = snapshots();
    ActorMessageHeap heap;
    heap.reserve(kActors);
    std::vector<std::vector<std::uint64_t>> sequences(kActors);
    for (auto _ : state) {
        std::uint64_t delivered = 0;
        for (std::size_t a = 0; a < lists.size(); ++a) {
            snapshot_sequences(lists[a], sequences[a]);
            if (!lists[a].empty()) heap.push({sequences[a][0], static_cast<std::uint32_t>(a), 0, 0});
        }
        while (!heap.empty()) {
            const ActorMessageMergeEntry next = heap.top();
            const auto& order = sequences[next.entry];
            if (next.position + 1 < order.size()) {
                heap.replace_top({order[next.position + 1], next.entry, next.position + 1u, 0});
            } else {
                heap.pop();
            }
            delivered += lists[next.entry][next.position].kind;
        }
        benchmark::DoNotOptimize(delivered);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_MessageHeapMerge)->Unit(benchmark::kMillisecond);

void BM_MessageFlatSort(benchmark::State& state) {
    const auto lists = snapshots();
    struct Ref {
        std::uint64_t sequence;
        const QueuedMessage* message;
    };
    std::vector<Ref> flat;
    flat.reserve(kMessages);
    for (auto _ : state) {
        flat.clear();
        for (const auto& list : lists)
            for (const QueuedMessage& message : list) flat.push_back({message.sequence, &message});
        std::sort(flat.begin(), flat.end(),
                  [](const Ref& a, const Ref& b) { return a.sequence < b.sequence; });
        std::uint64_t delivered = 0;
        for (const Ref& ref : flat) delivered += ref.message->kind;
        benchmark::DoNotOptimize(delivered);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_MessageFlatSort)->Unit(benchmark::kMillisecond);

}  // namespace
