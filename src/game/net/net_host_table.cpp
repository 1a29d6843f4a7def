/*
 * Maps console addresses to native implementations of network routines, so a host call can be
 * answered in native code. Lookup, the served check and dispatch all use one constant table, which
 * keeps their answers consistent.
 */
#include "net_host_table.h"

#include "console_map.h"
#include "console_net.h"
#include "host_table.h"
#include "level_load_memory.h"
#include "net_addresses.h"
#include "net_registrations.h"

namespace tovik::net {

namespace {

using Args = std::span<const std::uint32_t>;

// Each row gives the address, argument count, name and handler. Handlers index their arguments
// without checking, so the count must match the highest index used: 4 for a[0] to a[3]. Native
// functions take memory before host, the reverse of the handler's order.
constexpr HostRoutine kRoutines[] = {
    {kDestroyMessage, 2, "message destructor",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args a, std::uint32_t) {
         return lan::destroy_message(m, h, a[0], a[1]);
     }},
    {kWriteMessageHeader, 4, "message header",
     [](LevelLoadHost& h, LevelLoadMemory& m, Args a, std::uint32_t) {
         return lan::write_message_header(m, h, a[0], a[1], a[2], a[3]);
     }},
    {kTreeRotateLeft, 2, "tree rotation",
     [](LevelLoadHost&, LevelLoadMemory& m, Args a, std::uint32_t) {
         lan::tree_rotate_left(m, a[0], a[1]);
         // The unsigned literal gives this handler a word to return, like the other rows.
         return 0u;
     }},
    {kTreeRotateRight, 2, "tree rotation",
     [](LevelLoadHost&, LevelLoadMemory& m, Args a, std::uint32_t) {
         lan::tree_rotate_right(m, a[0], a[1]);
         return 0u;
     }},
    {kTreeIteratorNext, 1, "tree iterator",
     [](LevelLoadHost&, LevelLoadMemory& m, Args a, std::uint32_t) {
         lan::tree_iterator_next(m, a[0]);
         return 0u;
     }},
    {kSharedListPair, 0, "shared list pair",
     [](LevelLoadHost&, LevelLoadMemory& m, Args, std::uint32_t) {
         return lan::shared_list_pair(m);
     }},
};

}  // namespace

std::span<const HostRoutine> net_host_routines() {
    return kRoutines;
}

bool serves_net_routine(std::uint32_t address) {
    return find_host_routine(kRoutines, address) != nullptr;
}

std::uint32_t dispatch_net_routine(LevelLoadHost& host, LevelLoadMemory& memory,
                                   std::uint32_t address, std::span<const std::uint32_t> args) {
    // The final 0 reaches handlers as their last parameter, which every row leaves unnamed and
    // unused.
    return run_host_routine(kRoutines, kNetHostLabel, host, memory, address, args, 0);
}

}  // namespace tovik::net
