#pragma once
// The shape of a game area's host table: the console routines the area runs
// natively, one entry per console address, kept in one file of the area so
// that an "unhosted" error has one place to look. The top tier's host asks
// the tables whether they serve an address and hands the call over.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace tovik {

class LevelLoadHost;
class LevelLoadMemory;

struct HostRoutine {
    std::uint32_t address;
    // The register arguments the routine takes (kAnyArgumentCount: it reads
    // none, whatever the caller passes).
    std::size_t argument_count;
    // Names the routine in the argument-count error: "level setter" gives
    // "level setter arguments".
    const char* name;
    // `stack_pointer` is the caller's console stack pointer for routines
    // reached with one, else the area's fixed value.
    std::uint32_t (*run)(LevelLoadHost& host, LevelLoadMemory& memory,
                         std::span<const std::uint32_t> args, std::uint32_t stack_pointer);
};

inline constexpr std::size_t kAnyArgumentCount = std::numeric_limits<std::size_t>::max();

// The entry for `address`, or null.
const HostRoutine* find_host_routine(std::span<const HostRoutine> table, std::uint32_t address);

// Runs the table's routine at `address`. An address the table does not hold
// is a std::runtime_error "<label>: unhosted ZH service at ........"; a wrong
// argument count is std::invalid_argument "<name> arguments".
std::uint32_t run_host_routine(std::span<const HostRoutine> table, const char* label,
                               LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t address,
                               std::span<const std::uint32_t> args, std::uint32_t stack_pointer);

}  // namespace tovik
