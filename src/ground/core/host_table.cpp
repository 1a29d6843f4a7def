/*
 * Finds a console address in a table by linear scan and calls the entry's function once the
 * argument count fits.
 */
#include "host_table.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "console_address.h"

namespace tovik {

const HostRoutine* find_host_routine(std::span<const HostRoutine> table, std::uint32_t address) {
    const auto it = std::find_if(table.begin(), table.end(),
                                 [&](const HostRoutine& r) { return r.address == address; });
    // Points into the caller's table storage and is valid only as long as that; of duplicate
    // addresses the first entry wins.
    return it == table.end() ? nullptr : &*it;
}

std::uint32_t run_host_routine(std::span<const HostRoutine> table, const char* label,
                               LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t address,
                               std::span<const std::uint32_t> args, std::uint32_t stack_pointer) {
    const HostRoutine* routine = find_host_routine(table, address);
    if (routine == nullptr) {
        throw std::runtime_error(std::string(label) + ": unhosted ZH service at " + hex8(address));
    }
    // Checked before the routine runs: a count of 2 rejects three arguments, while
    // kAnyArgumentCount lets any number through.
    if (routine->argument_count != kAnyArgumentCount && args.size() != routine->argument_count) {
        throw std::invalid_argument(std::string(routine->name) + " arguments");
    }
    return routine->run(host, memory, args, stack_pointer);
}

}  // namespace tovik
