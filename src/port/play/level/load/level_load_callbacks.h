#pragma once
// The small callbacks a level's load and its actor world are handed: readers
// of the level's archives on the disc image, the forwarders over predicates
// that later services fill, the actor contact log and the world's random
// numbers. Each captures references to the pass's objects and owns none of
// them; they live until the level's teardown.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "disc_image.h"
#include "npc_route_manager.h"
#include "objective_stages.h"
#include "solo_actor_simulation.h"
#include "solo_collision_world.h"

namespace tovik::play {

using ArchiveMemberReader = std::function<std::vector<std::uint8_t>(const std::string& member)>;
using IndexedMemberReader = std::function<std::vector<std::uint8_t>(std::uint64_t index)>;
using AfterMemberReader =
    std::function<std::vector<std::uint8_t>(std::uint64_t index, std::uint64_t limit)>;

// The named member of `archive`; the disc's errors pass through.
ArchiveMemberReader read_archive_member(DiscImage& disc, DiscPath archive);

// An archive's member names, read once and kept beside the readers that
// index them (the gun archives each get one).
struct IndexedArchive {
    DiscPath archive;
    std::vector<std::string> members;
};
IndexedArchive index_archive(DiscImage& disc, DiscPath archive);

// Member `index` of the list; an index at or past its end throws
// std::out_of_range.
IndexedMemberReader read_member_by_index(DiscImage& disc, const IndexedArchive& archive);

// At most `limit` bytes that follow member `index` inside its archive (empty
// after the last member); "HOG member outside its archive" when the member
// ends past it, std::out_of_range for an index past the list.
AfterMemberReader read_after_member(DiscImage& disc, const IndexedArchive& archive);

// A predicate that a later service fills; the actor world, built first,
// receives the forwarders below over it.
using GeometryPredicate = std::function<std::uint32_t(std::uint32_t)>;
using OwnerPredicate = std::function<bool(std::uint64_t handle)>;

// True while the slot is empty, else the slot's answer (any non-zero is true).
std::function<bool(std::uint32_t)> geometry_filter(const GeometryPredicate& slot);

// NI event objects have handles 0xa0000000 to 0xafffffff.
inline constexpr std::uint64_t kNieHandleFirst = 0xa0000000u;
inline constexpr std::uint64_t kNieHandleLast = 0xafffffffu;

// NIE handles go to the NIE slot (empty: false), all others to the object
// slot (empty: true).
std::function<bool(std::uint64_t)> owner_filter(const OwnerPredicate& nie_slot,
                                                const OwnerPredicate& object_slot);

// Where the actors' contacts go, and the pairs already reported. `pairs` is
// the frame loop's bump list, which the step after the contacts turns into
// the AI's bump sounds and then empties; before the loop exists a contact
// is only reported.
struct ContactQueue {
    std::vector<std::pair<std::uint64_t, std::uint64_t>>* pairs = nullptr;
    std::set<std::pair<std::uint64_t, std::uint64_t>> logged;
};

// Queues the pair (actor slots: the one that moved, the one it was stopped
// against); prints its line the first time the pair is seen.
std::function<void(std::uint64_t, std::uint64_t)> record_contact(ContactQueue& queue,
                                                                 std::ostream& out);

// The world's one sequence of random numbers (31 bits each), shared by NPC,
// co-op partner and effect code.
std::function<std::uint32_t()> world_random(std::uint64_t& random_state);

// A collision geometry handle's current 4x4 transform, or none.
std::function<std::optional<std::array<float, 16>>(std::uint64_t)> geometry_matrix(
    const SoloCollisionWorld& collision);

// The first player's position; always present.
std::function<std::optional<std::array<float, 4>>()> player_position(SoloActorSimulation& player);

// Whether objective `id` (1-based) is held, not removed and without an
// outcome yet; false without mission scripts (no stages).
std::function<bool(std::uint32_t)> objective_open(const ObjectiveStages* stages);

// The network binding's LAN key of an actor handle, filled in a LAN game.
using LanKeyLookup = std::function<std::uint32_t(std::uint64_t actor)>;

// The combat session's actor lookup: the slot's key, 0 while no LAN core
// fills it.
std::function<std::uint32_t(std::uint64_t)> actor_lan_key(const LanKeyLookup& slot);

// What the route manager's per-frame step reads of the first player and
// hands on. All are filled by the level setup's actor world.
struct RouteUpdateSources {
    NpcRouteManager& manager;
    std::uint32_t& frame;                            // the route manager's frame counter
    std::function<float()> frame_delta;              // actor 0's last simulated step
    std::function<std::optional<NpcVec4>()> root;    // actor 0's root attachment position
    std::function<void(std::uint32_t)> sight_query;  // gives NPC sight the frame's LOS query
    std::ostream& out;
};

// The manager's update for the frame with player slot 0's position, printing
// each change of that slot's region.
std::function<void(std::uint32_t)> route_manager_update(const RouteUpdateSources& sources);

}  // namespace tovik::play
