#pragma once
// The network library's host table: the console routines this area runs
// natively, by console address. The top tier's host asks `serves_net_routine`
// and hands the call here; an address the table does not hold is
// "Network: unhosted ZH service at ........".

#include <cstdint>
#include <span>

#include "host_table.h"

namespace tovik::net {

bool serves_net_routine(std::uint32_t address);

// The table itself, for the play session's router to see who serves what.
std::span<const HostRoutine> net_host_routines();
inline constexpr const char* kNetHostLabel = "Network";

// Serves 0x3C9D60 (message, flags) -> message, 0x3C9CA0 (message, target,
// size, buffer) -> 0xFFFFFFFF, the tree rotations 0x13CF60 and 0x13CFF0
// (node, root word) and the iterator step 0x13A2A0 (iterator word), the last
// three returning 0, and the shared list pair 0x3D1020 () -> 0x543760. A wrong
// argument count is std::invalid_argument.
std::uint32_t dispatch_net_routine(LevelLoadHost& host, LevelLoadMemory& memory,
                                   std::uint32_t address, std::span<const std::uint32_t> args);

}  // namespace tovik::net
