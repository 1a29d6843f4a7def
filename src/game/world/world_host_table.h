#pragma once
// The world area's host table: the level-load routines it runs natively, by
// console address. The top tier's host asks `serves_world_routine` for plain
// calls and `serves_world_frame_routine` for calls that carry the caller's
// console stack pointer, and hands them here; an address the table does not
// hold is "Level load: unhosted ZH service at ........" ("Level load (frame
// calls): ..." for the frame table: each names the one table it looked in).

#include <cstdint>
#include <span>

#include "host_table.h"

namespace tovik::world {

bool serves_world_routine(std::uint32_t address);
bool serves_world_frame_routine(std::uint32_t address);

// The two tables themselves, for the play session's router to see who
// serves what: the plain calls and the calls that carry the caller's stack
// pointer.
std::span<const HostRoutine> world_host_routines();
std::span<const HostRoutine> world_frame_host_routines();
inline constexpr const char* kWorldHostLabel = "Level load";
inline constexpr const char* kWorldFrameHostLabel = "Level load (frame calls)";

// Serves 0x16A970, 0x16AA80, 0x16A0A0, 0x2CC8E0, 0x3E1A20 and 0x2CC820.
// Returns 0. A wrong argument count is std::invalid_argument.
std::uint32_t dispatch_level_load_service(LevelLoadHost& host, LevelLoadMemory& memory,
                                          std::uint32_t address,
                                          std::span<const std::uint32_t> args);

// The routines that keep their frame below the caller's stack pointer: the
// application teardown (0x166190, one argument). Returns 0.
std::uint32_t dispatch_level_load_frame_service(LevelLoadHost& host, LevelLoadMemory& memory,
                                                std::uint32_t address,
                                                std::span<const std::uint32_t> args,
                                                std::uint32_t stack_pointer);

}  // namespace tovik::world
