#pragma once
// A spawned-actor host for the tests: records every call as
// "address(arg,arg)" in lower-case hexadecimal, answers the results a test
// sets, and runs the NPC AI's own spawned-actor routines when asked to.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "level_load_memory.h"
#include "spawned_actor_host.h"

namespace tovik::test {

struct SpawnedTestHost : SpawnedActorHost {
    std::vector<std::string> calls;
    std::map<std::uint32_t, std::uint32_t> answers;  // address -> result
    bool run_routines = true;                        // run the listed routines natively
    std::uint32_t next_block = 0x800000;             // the allocator's next block (0: fails)
    std::uint32_t block_step = 0x1000;

    std::uint32_t call(LevelLoadMemory& memory, std::uint32_t address,
                       std::span<const std::uint32_t> args) override;
};

}  // namespace tovik::test
