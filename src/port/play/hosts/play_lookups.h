#pragma once
// Lookups the play program hands to other parts of a level: who owns a
// network object (the script NPCs' network hooks of a LAN or online game),
// the number an actor has in the combat report, and whether the straight
// line a remote player's figure would walk is blocked.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovik {

class ActorWorld;
namespace lan {
class LanNetCore;
}
class LevelLoadMemory;

// The network library's player-slot lookup (console routine 003fb8d0).
inline constexpr std::uint32_t kClientPlayerSlotRoutine = 0x003fb8d0;
// The object-owner routine the owner hook runs (console routine 003fb340).
inline constexpr std::uint32_t kObjectOwnerRoutine = 0x003fb340;

struct PlayLookups {
    lan::LanNetCore* lan = nullptr;  // the play's LAN core; set in a LAN or online game
    LevelLoadMemory* memory = nullptr;
    // The owner hook of the LAN core's generator prelogic host: runs the
    // object-owner routine with a key. Empty while that host is not built.
    std::function<std::int32_t(std::uint32_t key)> owner_hook;
    ActorWorld* world = nullptr;
    const std::vector<std::int32_t>* report_numbers = nullptr;  // by actor slot
    // The solo collision world's line of sight (the NPC AI's world query):
    // start (w = 1), offset (w = 0), the two flag bytes and the handle left
    // out; true on a hit. Empty while that query is not built.
    std::function<bool(const std::array<float, 4>&, const std::array<float, 4>&, std::uint8_t, std::uint8_t,
                       std::uint64_t)>
        line_of_sight;
    // The remote figure: its position, its new one and its actor's handle.
    std::function<std::array<float, 3>()> figure_position;
    std::function<std::array<float, 3>()> figure_target;
    std::uint64_t figure_handle = 0;
};

// The owner of a network object; the local player's own key when none is given.
std::int32_t network_object_owner(PlayLookups& lookups, std::optional<std::uint32_t> key);
// The owner of a client's player object; none when the client has no slot.
std::optional<std::int32_t> client_player_owner(PlayLookups& lookups, std::int32_t client);
// The combat report's number of the actor with that handle, or "object N".
std::string report_object_label(const PlayLookups& lookups, std::uint64_t id);
// Whether the line from the figure (raised by `height`) to its new position is blocked.
bool remote_figure_line_blocked(const PlayLookups& lookups, float height);

}  // namespace tovik
