#pragma once
// What runs when an NPC dies, reached through hosts the NPC AI controller
// builds: the death notice (0014f680: kill statistics, the AI notification,
// a last burst of automatic fire, random ammunition for the drop, leaving the
// think list and entering the dead list), its kill statistics part (also run
// alone for a kill reported over the network) and the dead-state drop
// (001a3520: the backpack a dead NPC leaves). Each reports what it did as
// records for its caller to apply; nothing is undone when a later step fails.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "actor_death_notice.h"
#include "agent_statistics.h"
#include "npc_death.h"
#include "npc_perception.h"
#include "weapon_inventory.h"

namespace tovik {

// The fields of the dead NPC's AI component that the death fire reads and
// arms, bound to the component by the caller.
struct NpcDeathFireFields {
    std::int32_t& count_word;
    float& timer;
    float& delay;
    std::uint8_t& flags;  // bits 0 and 2 must both be set
    std::int32_t& target_word;
    std::int32_t& remaining;
    std::int32_t& delay_frames;
};

struct NpcDeathNoticeHost {
    // The dead actor's handle; without one the notice does nothing.
    std::optional<std::uint64_t> actor;
    std::uint8_t enabled = 1;
    std::uint8_t present = 0;
    std::uint8_t retired = 0;
    std::uint8_t pickupable = 0;
    // Whether a death of kind 4 counts (a controller callback's answer).
    std::uint8_t kind_4_counts = 0;
    std::uint8_t secondary_a = 0;
    std::uint8_t secondary_b = 0;
    std::uint8_t may_fire = 0;

    std::function<std::optional<NpcKillerView>(std::uint64_t killer)> killer;
    std::function<bool(std::uint64_t killer)> killer_hostile;
    // (dead actor, killer, death kind, death cause) of a remote killer.
    std::function<void(std::uint64_t, std::uint64_t, std::uint8_t, std::uint8_t)> remote_statistics;
    AgentStatistics* statistics = nullptr;
    std::function<std::int32_t()> random;
    // Low and high fraction of the dropped ammunition; 0.05 and 0.3 without.
    std::function<std::array<float, 2>()> ammo_bounds;
    std::function<std::int32_t()> remove_from_think_list;
    std::function<void()> append_to_dead_list;
};

// The death cause and kind are the notice's first and second byte.
inline std::uint8_t death_cause(const ActorDeathNotice& notice) {
    return notice.bytes[0];
}
inline std::uint8_t death_kind(const ActorDeathNotice& notice) {
    return notice.bytes[1];
}

// 0014f680. A callback that is needed and missing fails with "NPC death
// notice 0014f680: host <name> required".
void npc_death_notice(const NpcDeathFireFields& component,
                      std::vector<NpcAwarenessEntry>& awareness, WeaponInventoryOps& inventory,
                      const ActorDeathNotice& notice, const NpcDeathNoticeHost& host,
                      std::vector<NpcDeathNoticeEvent>& events);

// The kill statistics of the notice; nothing without a killer handle.
void count_npc_kill(const ActorDeathNotice& notice, const NpcDeathNoticeHost& host,
                    std::vector<NpcDeathNoticeEvent>& events);

// The facts and host are the NPC AI's (DeadStateDropFacts, DeadStateDropHost).
// 001a3520: the backpack handle, or nothing when the body leaves none.
// Droppable weapons (record byte +168) move from the inventory into the
// backpack, slots 7 down to 0.
std::optional<std::uint64_t> drop_dead_npc_items(WeaponInventoryOps& inventory,
                                                 const DeadStateDropFacts& facts,
                                                 const DeadStateDropHost& host);

// The corpse rules of 00159020 (corpse_allows_removal, dead_npc_removable)
// are the NPC AI's own, in npc_death.h. The awareness insertion that notices
// corpses, as the combat routines name it; the NPC AI runs the same rule
// (NpcPerception::record_awareness), so this hands over to it.
// A stimulus of `type` (4 heard, 6 seen, 7, 8) from `object` into the NPC's
// awareness list (newest first); a dead object lying in the world that was
// not reported yet is appended to `corpses`.
void note_npc_stimulus(std::vector<NpcAwarenessEntry>& awareness, const NpcAwarenessRecord& object,
                       std::uint8_t type, float value, std::vector<std::uint64_t>& corpses);
}  // namespace tovik
