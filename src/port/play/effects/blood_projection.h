#pragma once
// The play session's side of the blood decals. The decal code names the
// object a blood record sticks to by an owner identifier in the console's
// numbering; these hosts map such identifiers onto the level's actors, game
// objects (GOB) and NI event assets (NIE), answer whether the owner is shown,
// where it is and whether its zone is live, and trace blood rays through the
// collision world. Once a frame, as the shadow scene's frame hook,
// `project_blood_decals` turns the shown blood records into blood projector
// slots on the model instances that receive them. Game thread only.
//
// Owner identifiers: 1 .. actors (actor identifier - 1), 0xa0000000 + k (the
// collision owner of NIE record k, only from the collision world),
// 0xb0000000 + k (object handle of GOB k), 0xc8000000 + k (NIE asset
// instance k), 0xd0000000 + k (GOB k).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console_matrix.h"
#include "decals.h"

namespace tovik {

class NiEventWorld;
struct ZoneView;
struct NpcLosWorld;
struct ShadowSceneFrame;

inline constexpr std::uint64_t kBloodNieRecordBase = 0xa0000000u;
inline constexpr std::uint64_t kBloodObjectHandleBase = 0xb0000000u;
inline constexpr std::uint64_t kBloodNieAssetBase = 0xc8000000u;
inline constexpr std::uint64_t kBloodGobBase = 0xd0000000u;

// A GOB's or NIE asset's receiving model instance; absent when it has none.
struct BloodReceiverRef {
    std::uint64_t instance = 0;
    std::uint8_t present = 0;
};

// What the blood hosts read of one GOB.
struct BloodGob {
    std::string name;
    std::uint32_t kind = 0;
    std::uint32_t zone_key = 0;
    std::uint8_t table_byte = 0;  // the first byte of its GOB table entry
    bool has_model_node = false;
    bool node_has_transform = false;  // the node record's transform flag
    ConsoleMatrix node_matrix = kConsoleIdentity;
    BloodReceiverRef receiver;
};

// What the blood hosts read of one NIE asset record.
struct BloodNie {
    std::string name;
    std::uint32_t object = 0;       // its NI object in the NI event world
    std::uint8_t present_byte = 0;  // the NIE table entry's present byte
    BloodReceiverRef receiver;
};

// The level as the blood hosts see it. Pointers left null are services the
// level does not have; an owner that needs one raises an error naming it.
struct BloodOwnerWorld {
    std::vector<std::uint32_t> actor_zone_keys;  // one per actor, in identifier order
    std::vector<BloodGob> gobs;
    std::vector<BloodNie> nies;
    const NiEventWorld* ni_world = nullptr;
    const ZoneView* zones = nullptr;
    // The script host's value for a zone key; empty without a script host.
    std::function<std::uint8_t(std::uint32_t zone_key)> script_zone_value;
    const NpcLosWorld* collision = nullptr;  // the solo collision world of actor 0
    // Whether a collision geometry without an owner is a terrain piece. The
    // level's terrain pieces are numbered from 1 like the actors, and a blood
    // ray that meets one has nothing to stick to; empty: no geometry is
    // terrain.
    std::function<bool(std::uint64_t geometry)> terrain;
    // Where GOB k's model node stands now when it moves (a pathed object or
    // a lift carries it): none, or no callback, is its level placement. The
    // blood and marks on it are kept in its node's space, so they go along.
    std::function<std::optional<ConsoleMatrix>(std::uint64_t gob)> moved_node;
    // The frame whose receiver records give the owners' hidden flags.
    const ShadowSceneFrame* frame = nullptr;
};

struct BloodTraceHit {
    ConsoleVector point{};
    std::uint64_t kind = 0;         // 0 terrain, 1 actor collision, 15 GOB, 16 NIE record
    std::uint64_t value = 0;        // the actor identifier, or the collision owner
    std::uint64_t decal_owner = 0;  // the owner identifier to record, 0 none
    std::uint64_t owner_byte = 0;
    // The surface normal at the hit, which the decal code averages.
    ConsoleVector normal{};
};

bool blood_owner_hidden(const BloodOwnerWorld& world, std::uint64_t owner);
// Identifiers up to 0xafffffff give none; 0xb0000000 + k a GOB index; any
// other raises `routine` + ": decal on object handle <id> (its +50 node is not hosted)".
std::optional<std::uint64_t> object_handle_gob(const BloodOwnerWorld& world, std::uint64_t owner,
                                               std::string_view routine);
std::optional<ConsoleMatrix> blood_owner_transform(const BloodOwnerWorld& world,
                                                   std::uint64_t owner);
// The console record's bytes +2c and +2d, and a clear third byte.
std::array<std::uint8_t, 3> blood_owner_flags(const BloodOwnerWorld& world, std::uint64_t owner);
std::optional<BloodTraceHit> blood_trace(const BloodOwnerWorld& world, const ConsoleVector& from,
                                         const ConsoleVector& to);

// The decal code's object host and ray caster over these hosts.
DecalObjectHost blood_owner_host(const BloodOwnerWorld& world);
BloodRayCaster blood_ray_caster(const BloodOwnerWorld& world);

struct BloodProjectionStats {
    std::uint64_t projections = 0;
    std::uint64_t on_nie = 0;
    std::uint64_t on_gob = 0;
    std::uint64_t failed = 0;
    std::set<std::uint64_t> reported_gobs;  // GOB identifiers already reported
};

struct BloodProjectionContext {
    BloodOwnerWorld* world = nullptr;
    DecalLists* decals = nullptr;
    BloodProjectionStats* stats = nullptr;
    std::uint64_t frame_number = 0;
    std::ostream* log = nullptr;
};

// This frame's blood onto its receivers: each shown blood record becomes a
// blood projector slot, at most as many as the blood list holds records.
void project_blood_decals(BloodProjectionContext& context, ShadowSceneFrame& frame);

}  // namespace tovik
