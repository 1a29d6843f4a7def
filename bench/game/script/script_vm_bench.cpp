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

using tovik::ScriptOp;
using tovik::Value;

class LoopHost final : public tovik::Host {
public:
    std::optional<Value> call(const tovik::Script&, const tovik::Function&,
                              const std::vector<Value>&) override {
        return std::nullopt;
    }
    std::uint32_t external_enum(const tovik::ScriptEnum&, std::uint32_t) override { return 0; }
};

tovik::Script loop_script() {
    tovik::test::ScriptBuilder s;
    s.function("loop", {tovik::kTypeInt}, tovik::kTypeInt);
    s.enter(3);  // sum, i, f
    s.local(0).push_int(0).op(ScriptOp::store);
    s.local(1).push_int(0).op(ScriptOp::store);
    s.local(2).push_float(0.0f).op(ScriptOp::store_float);
    s.label("top");
    s.local(1).op(ScriptOp::load).arg(1).op(ScriptOp::load).op(ScriptOp::lt).jump_if_false("done");
    s.local(1).local(1).op(ScriptOp::load).push_int(1).op(ScriptOp::add).op(ScriptOp::store);
    s.local(0).local(0).op(ScriptOp::load).local(1).op(ScriptOp::load).op(ScriptOp::add);
    s.call(1).op(ScriptOp::store);
    s.local(2).local(2).op(ScriptOp::load_float).push_float(0.5f).op(ScriptOp::fmul);
    s.push_float(1.0f).op(ScriptOp::fadd).op(ScriptOp::store_float);
    s.jump("top");
    s.label("done");
    s.local(0).op(ScriptOp::load).ret(4);
    s.function("helper", {tovik::kTypeInt}, tovik::kTypeInt);
    s.enter(0).arg(1).op(ScriptOp::load).push_int(1).op(ScriptOp::add).ret(1);
    return tovik::parse_script_image(s.image());
}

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
