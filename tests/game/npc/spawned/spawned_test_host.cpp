/*
 * Logs each call, then answers from the first source that applies: the test's set answers, the
 * block allocator, the native routines, or else 0.
 */
#include "spawned_test_host.h"

#include "spawned_npc_routines.h"
#include "spawned_npc_teardown.h"

namespace tovik::test {

std::uint32_t SpawnedTestHost::call(LevelLoadMemory& memory, std::uint32_t address,
                                    std::span<const std::uint32_t> args) {
    calls.push_back(spawned_npc_call_line(address, args));
    if (const auto it = answers.find(address); it != answers.end()) return it->second;
    if (address == 0x36B180) {
        // Blocks run 0x800000, 0x801000 and so on; a next_block of 0 stays 0, so every later
        // allocation fails too.
        const std::uint32_t block = next_block;
        if (block != 0) next_block += block_step;
        return block;
    }
    if (run_routines) {
        if (const SpawnedRoutine routine = find_spawned_npc_routine(address)) {
            return routine(*this, memory, args);
        }
    }
    return 0;
}

}  // namespace tovik::test
