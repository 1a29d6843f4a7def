/*
 * Answers a level's lookups from whatever PlayLookups holds at the time of the call, and throws
 * when a part the question depends on is absent. The two owner queries share one path: they enter
 * a load transaction of the LAN core, settle on a key and pass it to the owner hook. The report
 * label and the line test go to the world and the figure callbacks instead.
 */
#include "play_lookups.h"

#include <array>
#include <span>
#include <stdexcept>

#include "actor_world.h"
#include "console_address.h"
#include "lan_net_core.h"
#include "level_load_memory.h"
#include "solo_actor_simulation.h"

namespace tovik {

namespace {

// Runs the query with the LAN core's background load pump held, when there
// is a core.
template <class Query>
auto in_load_transaction(PlayLookups& lookups, Query query) {
    // Without a core there is no pump to hold and the query runs directly, so an owner query with
    // a given key needs only the hook.
    if (!lookups.lan) return query();
    // The transaction's callback hands nothing back, so the answer leaves through this captured
    // local.
    decltype(query()) result{};
    lookups.lan->run_load_transaction([&] { result = query(); });
    return result;
}

std::int32_t run_owner_hook(const PlayLookups& lookups, std::uint32_t key) {
    if (!lookups.owner_hook)
        throw std::runtime_error("Play lookups: the object owner needs the LAN core's generator prelogic host "
                                 "(its owner hook, console routine " +
                                 hex8(kObjectOwnerRoutine) + "), which is not built yet");
    return lookups.owner_hook(key);
}

lan::LanNetCore& lan_of(const PlayLookups& lookups) {
    if (!lookups.lan) throw std::runtime_error("Play lookups: no LAN core (a LAN or online game)");
    return *lookups.lan;
}

}  // namespace

std::int32_t network_object_owner(PlayLookups& lookups, std::optional<std::uint32_t> key) {
    return in_load_transaction(lookups, [&] {
        const std::uint32_t wanted = key ? *key : lan_of(lookups).local_player_key();
        return run_owner_hook(lookups, wanted);
    });
}

std::optional<std::int32_t> client_player_owner(PlayLookups& lookups, std::int32_t client) {
    return in_load_transaction(lookups, [&]() -> std::optional<std::int32_t> {
        lan::LanNetCore& lan = lan_of(lookups);
        if (!lookups.memory) throw std::runtime_error("Play lookups: no console memory image");
        const std::array<std::uint32_t, 1> args{static_cast<std::uint32_t>(client)};
        const std::uint32_t slot = lan.call(*lookups.memory, kClientPlayerSlotRoutine, args);
        // A zero slot must be caught before the read below, which would otherwise take the key
        // from address 12. A slot at 0x1000 has its key at 0x100c.
        if (slot == 0) return std::nullopt;
        return run_owner_hook(lookups, lookups.memory->read(slot + 12, 4));
    });
}

std::string report_object_label(const PlayLookups& lookups, std::uint64_t id) {
    if (lookups.world) {
        for (std::uint64_t i = 0; i < lookups.world->size(); ++i) {
            // The position i serves both lists, so the report numbers must stay in the world's
            // actor order; a list too short for i throws from at().
            if (lookups.world->actor(i).handle() != id) continue;
            if (!lookups.report_numbers) throw std::out_of_range("Play lookups: no combat report numbers");
            return std::to_string(lookups.report_numbers->at(i));
        }
    }
    return "object " + std::to_string(id);
}

bool remote_figure_line_blocked(const PlayLookups& lookups, float height) {
    if (!lookups.figure_position || !lookups.figure_target)
        throw std::runtime_error("Play lookups: no remote figure");
    if (!lookups.line_of_sight)
        throw std::runtime_error("Play lookups: the remote figure's line needs the NPC AI's world line-of-sight "
                                 "query, which is not built yet");
    const std::array<float, 3> from = lookups.figure_position();
    const std::array<float, 3> to = lookups.figure_target();
    // Only the start is raised. The offset is taken between the two unraised positions, so the
    // tested line keeps its slope: z 2 to 3 with height 1.5 runs from 3.5 to 4.5.
    const std::array<float, 4> start{from[0], from[1], from[2] + height, 1.0f};
    const std::array<float, 4> offset{to[0] - from[0], to[1] - from[1], to[2] - from[2], 0.0f};
    return lookups.line_of_sight(start, offset, 0, 4, lookups.figure_handle);
}

}  // namespace tovik
