#pragma once
// The host of the console routines that run on a spawned NPC's private memory
// image (its construction when an NPC is reset, its teardown): every further
// console routine they name is called through it by address, and the host
// decides whether it runs the routine or only records the call.

#include <cstdint>
#include <span>

namespace tovik {

class LevelLoadMemory;

class SpawnedActorHost {
public:
    virtual ~SpawnedActorHost();

    // Runs (or records) the routine at `address` with its argument words and
    // gives its 32-bit result (0 for routines without one).
    virtual std::uint32_t call(LevelLoadMemory& memory, std::uint32_t address,
                               std::span<const std::uint32_t> args) = 0;
};

}  // namespace tovik
