#pragma once
// What the death handling of an NPC knows of a corpse, and the test that
// decides when a corpse may go (00159020). The controller makes the views;
// the system's dead list holds one view callback per listed body.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tovik {

// A snapshot of one NPC's corpse state, made on demand by its controller.
struct NpcCorpseView {
    std::uint8_t life_state = 0;  // 0 alive, 2 dying, 3 dead
    std::uint8_t ai_flags = 0;    // bit 0x04: the corpse may be removed
    std::uint8_t enabled = 0;
    std::uint8_t present = 0;
    std::uint8_t retired = 0;
    std::uint8_t pickupable = 0;
    std::int32_t death_word = 0;
    std::uint32_t stealth_word = 0;
    std::uint32_t state_38 = 128;
    std::function<std::array<float, 4>()> corpse_words;
    std::uint8_t reserved = 0;
};

// Whether a corpse's AI lets it leave the world: a body that can still be
// picked up (enabled, present, not retired and pickupable) is never
// removed; any other body goes when its AI allows it.
bool corpse_allows_removal(const NpcCorpseView& corpse);

// The killer of the NPC, as the death notice reads it: `counts` when the
// kill is credited at all (a player's), `local` when the credit is this
// machine's agent rather than a remote player's.
struct NpcKillerView {
    std::uint8_t counts = 0;
    std::uint8_t local = 0;
};

struct AgentStatistics;
struct NpcAiComponent;
struct NpcPerception;
struct ActorDeathNotice;
struct WeaponInventoryOps;
class WeaponDatabase;
class WeaponInventory;

// What the death routine (0014f680) answers, one entry per thing it did,
// in order. Kinds, with value and object:
//   0  0, the dead actor               notice begun
//   1  the death kind, the killer      the AI is to be notified (0x4FF278)
//   2  a statistic counter, 0          the counter was incremented
//   3  a kill message id, the killer   the killer's kill message
//   4  the count word, 0               the death burst was armed
//   5  0, 0                            random ammunition added, awareness cleared
//   6  the think list's answer, 0      removed from the think list
//   7  0, 0                            appended to the dead list
struct NpcDeathNoticeEvent {
    std::uint8_t kind = 0;
    std::uint32_t value = 0;
    std::uint64_t object = 0;
    friend bool operator==(const NpcDeathNoticeEvent&, const NpcDeathNoticeEvent&) = default;
};

// Built by the death notice for one call of the death routine.
struct NpcDeathHost {
    std::uint64_t self = 0;
    std::uint8_t enabled = 1;
    std::uint8_t present = 0;
    std::uint8_t retired = 0;
    std::uint8_t pickupable = 0;
    std::uint8_t throws = 0;
    std::optional<std::array<std::uint8_t, 2>> secondary;
    std::function<std::optional<NpcKillerView>(std::uint64_t)> killer;
    std::function<bool(std::uint64_t)> killer_hostile;
    std::function<void(std::uint64_t, std::uint64_t, std::uint8_t, std::uint8_t)> death_report;
    AgentStatistics* statistics = nullptr;
    std::function<std::uint32_t()> random;
    std::function<std::array<float, 2>()> ammo_bounds;
    std::function<std::uint32_t()> remove_from_think_list;
    std::function<void()> append_to_dead_list;
};

// One call of the death routine: its inputs and the results it appends.
struct NpcDeathCall {
    NpcAiComponent& component;
    NpcPerception& perception;
    WeaponInventoryOps& inventory;
    const ActorDeathNotice& notice;
    NpcDeathHost& host;
    std::vector<NpcDeathNoticeEvent>& results;
};

// What the dead-state drop (001a3520) knows of the body.
struct DeadStateDropFacts {
    // The backpack the body already left (non-zero: no drop).
    std::uint64_t skip = 0;
    // The health record's words 3 and 2: the armour the backpack carries.
    std::array<std::int32_t, 2> armour{};
    std::uint8_t enabled = 1;
    std::uint8_t present = 0;
    std::uint8_t retired = 0;
    std::uint8_t pickupable = 0;
    std::uint8_t controlled = 0;
};

// A missing member that is needed fails with "AI dead-state drop 001a3520:
// host <name> required".
struct DeadStateDropHost {
    // Whether the body's held items make a drop worth a backpack.
    std::function<bool(const WeaponInventory&, const WeaponDatabase&, const DeadStateDropFacts&)>
        items_3528;
    std::function<std::uint64_t()> create_backpack;
    // (backpack, weapon id, reserve, loaded).
    std::function<void(std::uint64_t, std::int32_t, std::int32_t, std::int32_t)> add_weapon;
    std::function<void(std::uint64_t, std::int32_t, std::int32_t)> add_armor;
    std::function<void(std::uint64_t)> finalizer;  // optional
};

struct NpcDropCall {
    WeaponInventoryOps& inventory;
    const WeaponDatabase& database;
    const DeadStateDropFacts& facts;
    DeadStateDropHost& host;
};

// The dead removal of 00159020 for the NPC whose view is `own`, over the
// views of the dead list in list order (`own_index` is the position of the
// NPC's own entry, when it is listed), the camera position and the system's
// search radius: with four or more listed corpses the oldest that may go
// goes at once, else only 20 units and the radius away from the camera.
bool dead_npc_removable(const NpcCorpseView& own, const std::vector<NpcCorpseView>& listed,
                        std::optional<std::size_t> own_index, const std::array<float, 4>& camera,
                        float search_radius);

}  // namespace tovik
