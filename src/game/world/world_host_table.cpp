/*
 * Maps console addresses to native level-load functions through two constant tables, one for plain
 * calls and one for calls that bring the caller's stack pointer. A caller asks the matching serves
 * function first and then dispatches, and the shared host-table helpers do the lookup and the
 * call. The tables are separate, so an address in one is not found through the other's functions.
 */
#include "world_host_table.h"

#include "host_table.h"
#include "level_load_services.h"
#include "world_addresses.h"

namespace tovik::world {

namespace {

using Args = std::span<const std::uint32_t>;

// The stack pointer the plain calls hand to the team-data acquisition.
constexpr std::uint32_t kDispatcherStackPointer = 0x1EFFFD0;

// Each row gives the address, the expected argument count, a name and an adapter that swaps host
// and memory into the order the native function takes. The adapters return 0, which becomes the
// dispatcher's result.
constexpr HostRoutine kRoutines[] = {
    {kEnsureTeamData, kAnyArgumentCount, "ensure team data",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args, std::uint32_t) {
         ensure_team_data(m, h);
         return 0u;
     }},
    {kReleaseTeamData, kAnyArgumentCount, "release team data",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args, std::uint32_t) {
         release_team_data(m, h);
         return 0u;
     }},
    {kAcquireTeamData, kAnyArgumentCount, "acquire team data",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args, std::uint32_t sp) {
         // For a plain dispatch sp is kDispatcherStackPointer, since such a call brings no stack
         // pointer of its own.
         acquire_team_data(m, h, sp);
         return 0u;
     }},
    {kSelectLevelByName, 2, "level selector",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args a, std::uint32_t) {
         // Span indexing is unchecked, so the count in the row must cover the highest index used
         // here: 2 for a[0] and a[1].
         select_level_by_name(m, h, a[0], a[1]);
         return 0u;
     }},
    {kStartLevelScripts, 1, "start level scripts",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args a, std::uint32_t) {
         start_level_scripts(m, h, a[0]);
         return 0u;
     }},
    {kSetLevel, 2, "level setter",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args a, std::uint32_t) {
         set_level(m, h, a[0], a[1]);
         return 0u;
     }},
};

// Routines that keep their frame below the caller's stack pointer.
constexpr HostRoutine kFrameRoutines[] = {
    {kAppTeardown, 1, "app teardown",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args a, std::uint32_t sp) {
         // This needs the caller's real stack pointer, which is why the row sits in the frame
         // table and not in the plain one.
         app_teardown(m, h, a[0], sp);
         return 0u;
     }},
};

constexpr const char* kLabel = kWorldHostLabel;

}  // namespace

std::span<const HostRoutine> world_host_routines() {
    // The span views a constant array with static storage, so callers may keep it.
    return kRoutines;
}

std::span<const HostRoutine> world_frame_host_routines() {
    return kFrameRoutines;
}

bool serves_world_routine(std::uint32_t address) {
    // Looks in the plain table alone: kAppTeardown gives false here and true from
    // serves_world_frame_routine.
    return find_host_routine(kRoutines, address) != nullptr;
}

bool serves_world_frame_routine(std::uint32_t address) {
    return find_host_routine(kFrameRoutines, address) != nullptr;
}

std::uint32_t dispatch_level_load_service(LevelLoadHost& host, LevelLoadMemory& memory,
                                          std::uint32_t address,
                                          std::span<const std::uint32_t> args) {
    return run_host_routine(kRoutines, kLabel, host, memory, address, args,
                            kDispatcherStackPointer);
}

std::uint32_t dispatch_level_load_frame_service(LevelLoadHost& host, LevelLoadMemory& memory,
                                                std::uint32_t address,
                                                std::span<const std::uint32_t> args,
                                                std::uint32_t stack_pointer) {
    // Passes its own label so that a failed lookup names the frame table.
    return run_host_routine(kFrameRoutines, kWorldFrameHostLabel, host, memory, address, args,
                            stack_pointer);
}

}  // namespace tovik::world
