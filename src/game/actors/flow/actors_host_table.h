#pragma once
// The actor area's host table: the gameplay and teardown routines it runs
// natively, by console address. The play flow's host asks
// `serves_actors_routine` and hands the call here; an address the table does
// not hold is "Actor flow: unhosted ZH service at ........".

#include <cstdint>
#include <span>

#include "host_table.h"

namespace tovik::actors {

inline constexpr const char* kActorsHostLabel = "Actor flow";

bool serves_actors_routine(std::uint32_t address);
std::span<const HostRoutine> actors_host_routines();

// World_Teardown and the list sweep keep their scratch words below the fixed
// stack top 01F00000 whatever `stack_pointer` says; the fader wait test
// answers its result, the others 0.
std::uint32_t dispatch_actors_routine(LevelLoadHost& host, LevelLoadMemory& memory,
                                      std::uint32_t address, std::span<const std::uint32_t> args,
                                      std::uint32_t stack_pointer);

}  // namespace tovik::actors
