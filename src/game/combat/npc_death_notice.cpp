/*
 * Carries out the consequences of an NPC's death on state the caller owns: statistics, AI fields,
 * awareness and inventory. npc_death_notice counts the kill, may arm a burst, adds ammunition,
 * clears the awareness list and then settles which list the body belongs to, recording its
 * progress as events in that order. drop_dead_npc_items moves weapons out of the inventory, so it
 * finds the added ammunition when it runs after the notice. Host callbacks are checked at the
 * point of use, so earlier effects stay when a missing one throws.
 */
#include "npc_death_notice.h"

#include <stdexcept>

#include "actor_fire.h"
#include "combat_hosts.h"

namespace tovik {
namespace {

constexpr std::string_view kNotice = "NPC death notice 0014f680";
constexpr std::string_view kDrop = "AI dead-state drop 001a3520";

// The kind decides what value and object mean: 0 carries the dead actor, 1 the death kind and
// killer, 2 a counter, 3 a message and killer, 4 the burst count, 5 the cleared awareness, 6 the
// think-list result and 7 the dead-list entry.
void npc_death_notice_emit(std::vector<NpcDeathNoticeEvent>& events, std::uint8_t kind,
                           std::uint32_t value, std::uint64_t object) {
    events.push_back({kind, value, object});
}

// The kill message the killer says, by how many friendly kills the level has
// seen (counter 25, the level part of counter 7).
std::uint32_t kill_message(std::uint32_t friendly_kills) {
    switch (friendly_kills) {
        case 1:
            return 12;
        case 2:
            return 14;
        case 3:
            return 15;
        case 4:
            return 17;
        default:
            return 16;
    }
}

// The counter a credited kill adds by the way the NPC died, if any.
std::optional<std::uint8_t> kill_kind_counter(const ActorDeathNotice& notice,
                                              const NpcDeathNoticeHost& host) {
    // The kind takes precedence over the cause. Kind 5 with cause 2 adds nothing, and neither does
    // kind 4 while its flag is off, whereas an unlisted kind with cause 2 adds counter 2.
    switch (death_kind(notice)) {
        case 2:
            return 4;
        case 4:
            return host.kind_4_counts != 0 ? std::optional<std::uint8_t>(4) : std::nullopt;
        case 5:
            return std::nullopt;
        case 9:
            return 1;
        case 10:
            return 3;
        default:
            return death_cause(notice) == 2 ? std::optional<std::uint8_t>(2) : std::nullopt;
    }
}

void count(AgentStatistics& statistics, std::uint8_t counter,
           std::vector<NpcDeathNoticeEvent>& events) {
    statistics.add(counter, 1);
    npc_death_notice_emit(events, 2, counter, 0);
}

// cvt.w.s: toward zero; outside the word range (NaN too) the console traps.
std::int32_t delay_frames_of(float delay) {
    // The test is negated so that NaN, which fails both comparisons, throws as well. The upper
    // bound is exclusive because 2147483648 does not fit the result, while -2147483648 does.
    if (!(delay >= -2147483648.0f && delay < 2147483648.0f))
        throw std::runtime_error("NPC death notice: a delay outside the cvt.w.s range");
    return static_cast<std::int32_t>(delay);
}

// Weapon id 0 counts as a weapon; a negative id marks the slot empty.
bool slot_empty(const WeaponSlot& slot) {
    return slot.weapon_id < 0;
}

}  // namespace

void count_npc_kill(const ActorDeathNotice& notice, const NpcDeathNoticeHost& host,
                    std::vector<NpcDeathNoticeEvent>& events) {
    if (notice.key == 0) return;
    const std::optional<NpcKillerView> killer =
        require_host_member(host.killer, kNotice, "killer")(notice.key);
    if (!killer || killer->counts == 0) return;
    // A remote killer's kill is handed on and leaves the local counters and events untouched. The
    // actor falls back to 0 because this function can also run without one.
    if (killer->local == 0) {
        require_host_member(host.remote_statistics, kNotice, "remote_statistics")(
            host.actor.value_or(0), notice.key, death_kind(notice), death_cause(notice));
        return;
    }
    if (host.statistics == nullptr)
        throw std::runtime_error(
            "NPC death notice 0014f680: the agent record's statistics (001314f0(004ffb50, -1)) "
            "are not supplied");
    AgentStatistics& statistics = *host.statistics;
    count(statistics, 0, events);
    if (!require_host_member(host.killer_hostile, kNotice, "killer_hostile")(notice.key)) {
        // Counter 7 is raised before counter 25 is read, so the message can take this kill into
        // account: a reading of 2 selects message 14.
        count(statistics, 7, events);
        npc_death_notice_emit(events, 3, kill_message(statistics.value(25)), notice.key);
    }
    if (const std::optional<std::uint8_t> counter = kill_kind_counter(notice, host))
        count(statistics, *counter, events);
}

void npc_death_notice(const NpcDeathFireFields& component,
                      std::vector<NpcAwarenessEntry>& awareness, WeaponInventoryOps& inventory,
                      const ActorDeathNotice& notice, const NpcDeathNoticeHost& host,
                      std::vector<NpcDeathNoticeEvent>& events) {
    if (!host.actor) return;
    npc_death_notice_emit(events, 0, 0, *host.actor);
    npc_death_notice_emit(events, 1, death_kind(notice), notice.key);
    count_npc_kill(notice, host, events);

    // A dying gunner empties its automatic weapon.
    constexpr std::uint8_t kFireBits = 0x05;
    // The secondary states are looked up last, so their table is consulted after every cheaper
    // condition has passed. Both fire bits are needed: flags 0x07 pass, 0x04 do not.
    if (component.count_word > 0 && component.timer <= 0.0f &&
        (component.flags & kFireBits) == kFireBits &&
        WeaponInventory::active_weapon_full_auto(inventory) && host.may_fire != 0 &&
        secondary_state_entry(host.secondary_a) && secondary_state_entry(host.secondary_b)) {
        // The component is const, but its members are references, so these writes land in the AI
        // component itself.
        component.target_word = -1;
        component.remaining = component.count_word;
        component.delay_frames = delay_frames_of(component.delay);
        npc_death_notice_emit(events, 4, static_cast<std::uint32_t>(component.count_word), 0);
    }

    const std::function<std::int32_t()>& random =
        require_host_member(host.random, kNotice, "random");
    const std::array<float, 2> bounds =
        host.ammo_bounds ? host.ammo_bounds() : std::array<float, 2>{0.05f, 0.3f};
    WeaponInventory::add_random_ammo(inventory, random, bounds[0], bounds[1]);
    awareness.clear();
    npc_death_notice_emit(events, 5, 0, 0);

    // A body that can still be picked up stays in the think list.
    if (host.present != 0 && host.pickupable != 0) return;
    // Three outcomes are possible: present and pickupable returned above with both lists
    // untouched, present but not pickupable changes both lists, and not present leaves the think
    // list without entering the dead list.
    const bool into_dead_list = host.present != 0;
    const std::int32_t removed =
        require_host_member(host.remove_from_think_list, kNotice, "remove_from_think_list")();
    npc_death_notice_emit(events, 6, static_cast<std::uint32_t>(removed), 0);
    if (into_dead_list) {
        require_host_member(host.append_to_dead_list, kNotice, "append_to_dead_list")();
        npc_death_notice_emit(events, 7, 0, 0);
    }
}

std::optional<std::uint64_t> drop_dead_npc_items(WeaponInventoryOps& inventory,
                                                 const DeadStateDropFacts& facts,
                                                 const DeadStateDropHost& host) {
    if (facts.skip != 0) return std::nullopt;
    WeaponInventory& items = inventory.inventory;
    bool all_empty = true;
    for (const WeaponSlot& slot : items.slots) all_empty = all_empty && slot_empty(slot);
    const bool lies_in_world = facts.present != 0 && facts.pickupable != 0;
    // items_3528 is asked last, when slots, armour and the body itself give no reason for a
    // backpack, so it may be unset in the other cases.
    if (all_empty && facts.armour[0] == 0 && !lies_in_world &&
        !require_host_member(host.items_3528, kDrop, "items_3528")(items, inventory.database,
                                                                   facts))
        return std::nullopt;
    if (facts.controlled == 0) return std::nullopt;

    // From here a handle is returned even if nothing goes in, for instance with keep_weapons set
    // and no armour.
    const std::uint64_t backpack =
        require_host_member(host.create_backpack, kDrop, "create_backpack")();
    if (items.keep_weapons == 0) {
        // The index is unsigned, so it is tested before it is decremented: eight slots give 7 down
        // to 0, and no slots skip the loop.
        for (std::uint32_t k = items.slots.size(); k-- > 0;) {
            const WeaponSlot slot = items.slots[k];
            // An empty slot would read record 0 and put weapon -1 into the
            // backpack; it has nothing to give.
            if (slot_empty(slot)) continue;
            const WeaponRecord& record = inventory.database.record(slot.weapon_id);
            if (weapon_record_u8(record, weapon_field::kDroppable) == 0) continue;
            // The weapon is added before its slot is cleared, so it is still in the inventory if
            // adding throws.
            require_host_member(host.add_weapon, kDrop, "add_weapon")(backpack, slot.weapon_id,
                                                                      slot.reserve, slot.loaded);
            WeaponInventory::clear_slot(inventory, k, true);
        }
    }
    if (facts.armour[0] != 0)
        require_host_member(host.add_armor, kDrop, "add_armor")(backpack, facts.armour[0],
                                                                facts.armour[1]);
    // The finalizer is optional and runs once weapons and armour are in the backpack.
    if (host.finalizer) host.finalizer(backpack);
    return backpack;
}

void note_npc_stimulus(std::vector<NpcAwarenessEntry>& awareness, const NpcAwarenessRecord& object,
                       std::uint8_t type, float value, std::vector<std::uint64_t>& corpses) {
    // The list moves into a perception and back, so it is never copied.
    NpcPerception perception;
    perception.entries = std::move(awareness);
    perception.record_awareness(object, type, value, corpses);
    awareness = std::move(perception.entries);
}

}  // namespace tovik
