/*
 * Joins the area tables into one address index and sends console calls through it.
 * play_host_tables pairs each area's routine list with a dispatcher of one common signature, the
 * PlayHostRouter constructor maps every listed address to its table's position, and dispatch finds
 * the table by a single hash lookup. play_host_router holds the shared instance, which is const
 * once built.
 */
#include "play_host_router.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "actors_host_table.h"
#include "console_address.h"
#include "net_host_table.h"
#include "render_host_table.h"
#include "world_host_table.h"

namespace tovik::play {

namespace {

constexpr const char* kLabel = "Play hosts";

}  // namespace

// The lambdas capture nothing, so they convert to the plain function pointer an AreaHostTable
// holds. Those for the network, level load and render routines drop the stack pointer, which their
// dispatchers do not take; the world frame and actors dispatchers receive it.
std::vector<AreaHostTable> play_host_tables() {
    return {
        {net::kNetHostLabel, net::net_host_routines(),
         [](LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t address,
            std::span<const std::uint32_t> args,
            std::uint32_t) { return net::dispatch_net_routine(host, memory, address, args); }},
        {world::kWorldHostLabel, world::world_host_routines(),
         [](LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t address,
            std::span<const std::uint32_t> args, std::uint32_t) {
             return world::dispatch_level_load_service(host, memory, address, args);
         }},
        {world::kWorldFrameHostLabel, world::world_frame_host_routines(),
         [](LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t address,
            std::span<const std::uint32_t> args, std::uint32_t stack_pointer) {
             return world::dispatch_level_load_frame_service(host, memory, address, args,
                                                             stack_pointer);
         }},
        {actors::kActorsHostLabel, actors::actors_host_routines(), actors::dispatch_actors_routine},
        {render::kRenderHostLabel, render::render_host_routines(),
         [](LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t address,
            std::span<const std::uint32_t> args, std::uint32_t) {
             return render::dispatch_render_routine(host, memory, address, args);
         }},
    };
}

PlayHostRouter::PlayHostRouter(std::vector<AreaHostTable> tables) : tables_(std::move(tables)) {
    for (std::size_t t = 0; t < tables_.size(); ++t) {
        for (const HostRoutine& routine : tables_[t].routines) {
            // emplace leaves an existing entry in place, so on a clash `at->second` is the table
            // that claimed the address first: equal to t, this same table listed it before;
            // otherwise an earlier table did.
            const auto [at, added] = by_address_.emplace(routine.address, t);
            if (!added && at->second == t)
                throw std::runtime_error(std::string(kLabel) + ": console routine " +
                                         hex8(routine.address) + " is listed twice in the " +
                                         tables_[t].label + " host table.");
            if (!added)
                throw std::runtime_error(std::string(kLabel) + ": console routine " +
                                         hex8(routine.address) + " is served by two host tables, " +
                                         tables_[at->second].label + " and " + tables_[t].label +
                                         ".");
        }
    }
}

const PlayHostRouter& play_host_router() {
    // A local static whose constructor throws counts as not initialised, so the next call builds
    // the router again and meets the same clash.
    static const PlayHostRouter router(play_host_tables());
    return router;
}

const AreaHostTable* PlayHostRouter::table_for(std::uint32_t address) const {
    const auto found = by_address_.find(address);
    // The map stores positions in tables_, so the pointer returned is into the router's own vector
    // and lives no longer than the router.
    return found == by_address_.end() ? nullptr : &tables_[found->second];
}

std::uint32_t PlayHostRouter::dispatch(LevelLoadHost& host, LevelLoadMemory& memory,
                                       std::uint32_t address, std::span<const std::uint32_t> args,
                                       std::uint32_t stack_pointer) const {
    const AreaHostTable* table = table_for(address);
    if (table == nullptr)
        throw std::runtime_error(std::string(kLabel) + ": unhosted ZH service at " + hex8(address));
    return table->dispatch(host, memory, address, args, stack_pointer);
}

}  // namespace tovik::play
