/*
 * Ties console addresses to native routines: each table entry pairs an address with a lambda that
 * unpacks the argument words and calls the routine. The membership test, the exported span and the
 * dispatcher all read this one table, so an address reported as served is one the dispatcher has
 * an entry for. Adding a routine means adding one entry here.
 */
#include "actors_host_table.h"

#include "actor_flow_routines.h"
#include "actors_addresses.h"
#include "render_addresses.h"

namespace tovik::actors {

namespace {

using Args = std::span<const std::uint32_t>;

// The number beside each address matches how many argument words its lambda reads, and the lambdas
// index the span without a check of their own. Keep the two in step when an entry changes.
constexpr HostRoutine kRoutines[] = {
    {kGameplayBlock, 1, "gameplay block",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args a, std::uint32_t) {
         run_gameplay_block(h, m, a[0]);
         return 0u;
     }},
    {kTeardownBlock, 2, "teardown block",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args a, std::uint32_t) {
         run_teardown_block(h, m, a[0], a[1]);
         return 0u;
     }},
    {kWorldTeardown, 1, "World_Teardown",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args a, std::uint32_t) {
         world_teardown(h, m, a[0], kStackTop);
         return 0u;
     }},
    {render::kRendererTeardown, 1, "renderer release",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args a, std::uint32_t) {
         release_renderer(h, m, a[0]);
         return 0u;
     }},
    {kListSweep, 1, "list sweep",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args a, std::uint32_t) {
         sweep_list(h, m, a[0], kStackTop);
         return 0u;
     }},
    {kPoolSlotRelease, 1, "pool slot release",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args a, std::uint32_t) {
         release_pool_slot(h, m, a[0]);
         return 0u;
     }},
    {kFaderWaitTest, 1, "fader wait test",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args a, std::uint32_t) {
         return fader_wait_test(h, m, a[0]);
     }},
};

}  // namespace

bool serves_actors_routine(std::uint32_t address) {
    return find_host_routine(kRoutines, address) != nullptr;
}

std::span<const HostRoutine> actors_host_routines() { return kRoutines; }

// The stack pointer is passed on, but every lambda in the table ignores it.
std::uint32_t dispatch_actors_routine(LevelLoadHost& host, LevelLoadMemory& memory,
                                      std::uint32_t address, std::span<const std::uint32_t> args,
                                      std::uint32_t stack_pointer) {
    return run_host_routine(kRoutines, kActorsHostLabel, host, memory, address, args,
                            stack_pointer);
}

}  // namespace tovik::actors
