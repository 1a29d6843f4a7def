// The virtual machine's loop (integer and float arithmetic, local loads and
// stores, one call per iteration); script_lua_bench.cpp runs the same loop
// in Lua 5.4, so one run of the executable gives the ratio. The counter
// allocations_per_instruction counts heap allocations of the whole run
// (the call's argument list is the only one per iteration).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "script_image_writer.h"
#include "script_loop.h"
#include "script_vm.h"

namespace {

std::atomic<std::uint64_t> allocations{0};

}  // namespace

// The replacement pair below is malloc and free underneath; GCC cannot see
// that the two belong together once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using tovik::Value;

class LoopHost final : public tovik::Host {
public:
    std::optional<Value> call(const tovik::Script&, const tovik::Function&,
                              const std::vector<Value>&) override {
        return std::nullopt;
    }
    std::uint32_t external_enum(const tovik::ScriptEnum&, std::uint32_t) override { return 0; }
};

tovik::Script loop_script() { return tovik::parse_script_image(tovik::test::counting_loop_image()); }

void VmLoop(benchmark::State& state) {
    const tovik::Script script = loop_script();
    LoopHost host;
    tovik::Vm vm(script, host, ~std::uint64_t{0}, 64);
    vm.initialize();
    const std::vector<Value> args = {
        Value{static_cast<std::uint32_t>(tovik::bench::kLoopIterations)}};
    const std::uint64_t executed_before = vm.executed();
    const std::uint64_t allocations_before = allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vm.call_entry("loop", args));
    }
    const auto instructions = static_cast<double>(vm.executed() - executed_before);
    state.counters["allocations_per_instruction"] =
        static_cast<double>(allocations.load() - allocations_before) / instructions;
    state.counters["instructions_per_iteration"] =
        instructions / static_cast<double>(state.iterations() * tovik::bench::kLoopIterations);
    state.SetItemsProcessed(state.iterations() * tovik::bench::kLoopIterations);
}
BENCHMARK(VmLoop)->Unit(benchmark::kMillisecond);

}  // namespace
