// The player's weapon inventory as mission scripts, the in-game GUI host and
// the teardown host change and read it.

#include <iterator>
#include <string>

#include "combat_play_impl.h"
#include "weapon_update.h"

namespace tovik {

namespace {

namespace bf = backpack_field;

// Valid inventory slots are 0 to 7, so 8 is the one value past them and marks an entry of the
// steal list that takes nothing.
constexpr std::uint8_t kNoStealSlot = 8;

// The inventory cycle around one operation on the player: the view copied
// in and a fresh recording host at construction, the model check, the view
// written back and the line at finish().
class PlayerInventoryCycle {
public:
    // The host records into events_ while ops_ is being built, so events_ has to stay declared
    // above ops_: members are constructed in declaration order. A cycle that is destroyed without
    // finish() writes no view back and logs nothing, because there is no destructor to do it.
    explicit PlayerInventoryCycle(CombatPlaySession::Impl& s)
        : s_(s), ops_(read_and_install(s, events_)) {}
    WeaponInventoryOps& ops() { return ops_; }
    WeaponInventory& inventory() { return ops_.inventory; }
    void finish(std::string text) {
        // The model check looks at the events recorded by the operation, so it has to follow that
        // operation. The write-back then carries the changed inventory to the actor's view.
        s_.combat_world->require_weapon_models(events_);
        s_.combat_actors->write_inventory_view(s_.config.player, *s_.combat_world);
        s_.line(std::move(text));
    }

private:
    static WeaponInventoryOps read_and_install(CombatPlaySession::Impl& s,
                                               std::vector<WeaponInventoryEvent>& events) {
        // The view is read before the host is installed, so the operation starts from the actor's
        // current values. The increased-ammo setting is dereferenced without a test and must
        // therefore be set in the config.
        s.combat_actors->read_inventory_view(s.config.player, *s.combat_world);
        return s.combat_world->install_inventory_host(s.config.player,
                                                      *s.config.increased_ammo_unlock, true, events);
    }
    CombatPlaySession::Impl& s_;
    std::vector<WeaponInventoryEvent> events_;
    WeaponInventoryOps ops_;
};

// The model test of AddWeapon and RemoveWeapon: an item whose record has no
// weapon model (+13c) is logged and changes nothing.
bool lacks_weapon_model(CombatPlaySession::Impl& s, std::int32_t item, const char* native) {
    if (weapon_record_u32(s.database.record(item), weapon_field::kModelHandle) != 0) return false;
    s.line(std::string(native) + "(Player, " + std::to_string(item) + "): record +13c is 0, nothing");
    return true;
}

}  // namespace

// Resets the inventory to the two items in one cycle. Unlike adding and removing, it tests neither
// config.weapon_models nor the model of either item, and it answers true whenever it returns.
bool CombatPlaySession::set_player_weapons(std::int32_t first, std::int32_t second) {
    PlayerInventoryCycle cycle(*impl_);
    WeaponInventory::reset_to_weapons(cycle.ops(), first, second);
    cycle.finish("SetPlayerWeapons(" + std::to_string(first) + ", " + std::to_string(second) + ")");
    return true;
}

// The result tells whether the call was handled, not whether a weapon was added: false means the
// config has no weapon models, while an item without a model is logged and still answers true.
bool CombatPlaySession::add_player_weapon(std::int32_t item) {
    Impl& s = *impl_;
    if (s.config.weapon_models == nullptr) return false;
    // This test stands before the cycle, so a refused item copies no view and installs no host.
    if (lacks_weapon_model(s, item, "AddWeapon")) return true;
    PlayerInventoryCycle cycle(s);
    WeaponInventory::add_weapon(cycle.ops(), item, true, false);
    cycle.finish("AddWeapon(Player, " + std::to_string(item) + ")");
    return true;
}

// Answers like add_player_weapon: false only without weapon models, and true also when there was
// nothing to remove.
bool CombatPlaySession::remove_player_weapon(std::int32_t item) {
    Impl& s = *impl_;
    if (s.config.weapon_models == nullptr) return false;
    if (lacks_weapon_model(s, item, "RemoveWeapon")) return true;
    PlayerInventoryCycle cycle(s);
    // The lookup gives the slot to examine for this item, which does not prove that the item is
    // there. The slot's weapon_id is therefore compared before anything is cleared.
    std::uint32_t slot = WeaponInventory::slot_of_weapon(cycle.ops(), item);
    const std::string head = "RemoveWeapon(Player, " + std::to_string(item) + ")";
    if (cycle.inventory().slots[slot].weapon_id != item) {
        s.line(head + ": not in its slot, nothing");
        return true;
    }
    // The second hand of a dual weapon goes first.
    if (slot == 0 && cycle.inventory().slots[1].weapon_id == item) slot = 1;
    // One call clears one slot. If item 12 is in slots 0 and 1 and the lookup answers 0, slot 1 is
    // cleared and the weapon in slot 0 stays.
    WeaponInventory::clear_slot(cycle.ops(), slot, true);
    cycle.finish(head + ": slot " + std::to_string(slot));
    return true;
}

// Moves up to three of the player's weapons, with their ammunition, into the backpack that carries
// the given ID. The backpack is reset first, then filled slot by slot, and its emptiness check
// runs once at the end. Without a backpack world the answer is false and nothing changes; an ID
// that no live backpack has is a failure.
bool CombatPlaySession::steal_player_weapons(std::uint32_t backpack_id,
                                             const std::array<std::uint8_t, 3>& slots) {
    Impl& s = *impl_;
    if (!s.config.backpack_world) return false;
    // Destroyed records are passed over even if their ID matches. The loop does not stop at a
    // match, so if two live records share the ID, the later one is used.
    std::optional<std::uint64_t> found;
    for (std::uint64_t n = 0; n < s.backpack_records.size(); ++n)
        if (s.backpack_records[n].destroyed == 0 &&
            backpack_field_u32(s.backpack_records[n].object, bf::kObjectId) == backpack_id)
            found = n;
    if (!found)
        combat_play_fail("StealPlayerWeapons 00253dd0: no constructed backpack with +c " +
                         std::to_string(backpack_id));
    const std::uint64_t n = *found;
    PlayerInventoryCycle cycle(s);
    // The reset comes before the weapons are added, and the two field writes below come after it,
    // so they are what the backpack holds when the weapons go in.
    s.run_backpack(n, [&cycle](WeaponBackpackOps& ops) { ops.reset(true, cycle.inventory()); });
    // The take-all routines keep away from stolen weapons, and so does the LAN holder rule.
    set_backpack_field_u8(s.backpack_records[n].object, bf::kLocalOnly, 1);
    set_backpack_field_u8(s.backpack_records[n].object, bf::kTakeAll, 0);
    for (const std::uint8_t slot : slots) {
        // The list {0, 8, 2} handles slots 0 and 2 and skips the middle entry. A value of 9 or
        // more fails instead of indexing past the inventory.
        if (slot == kNoStealSlot) continue;
        if (slot > kNoStealSlot)
            combat_play_fail("00253dd0 reads a player inventory slot outside the 8 slots");
        const std::int32_t item = cycle.inventory().slots[slot].weapon_id;
        // A negative weapon_id marks an empty slot, which adds nothing to the backpack.
        if (item < 0) continue;
        // Both ammunition counts are read through the slot, so they must be taken before
        // clear_slot empties it.
        const std::int32_t reserve = WeaponInventory::reserve_ammo(cycle.ops(), slot);
        const std::int32_t loaded = WeaponInventory::loaded_ammo(cycle.ops(), slot);
        s.backpack_add_weapon(s.backpack_records[n].key, item, reserve, loaded);
        WeaponInventory::clear_slot(cycle.ops(), slot, false);
    }
    // The check waits until the whole list is done, so it judges the final contents, including the
    // case where all entries were skipped and no weapon was added.
    s.run_backpack(n, [](WeaponBackpackOps& ops) { ops.emptiness_check(); });
    cycle.finish("StealPlayerWeapons(" + std::to_string(backpack_id) + ")");
    return true;
}

void CombatPlaySession::holster_player_if_held() {
    // Tests the stored inventory directly, so with no active slot there is no cycle and no log
    // line.
    if (impl_->inventory(impl_->config.player).active_slot == kNoSlot) return;
    holster_player();
}

// Runs the full cycle whatever is held; callers that want no log line for empty hands use
// holster_player_if_held.
void CombatPlaySession::holster_player() {
    PlayerInventoryCycle cycle(*impl_);
    WeaponInventory::holster(cycle.ops());
    cycle.finish("00143b60(player +3524)");
}

// Works on one actor of the combat world, not just the player, and goes past the inventory cycle:
// no view is copied and nothing is logged.
void CombatPlaySession::set_hardpoint_visible(std::uint64_t actor, std::uint8_t slot, bool visible) {
    impl_->combat_world->set_slot_visible(actor, slot, visible ? 1 : 0);
}

const WeaponInventory& CombatPlaySession::player_inventory() {
    return impl_->inventory(impl_->config.player);
}

// Takes an actor index, not a handle, and falls back to the player when none is given. The size of
// inventory_flags serves as the actor count, so with 4 entries the indices 0 to 3 are accepted and
// 4 fails.
std::array<std::int32_t, 10> CombatPlaySession::player_attach_table(std::optional<std::uint64_t> scores_actor) {
    const std::uint64_t actor = scores_actor.value_or(impl_->config.player);
    if (actor >= impl_->config.inventory_flags.size())
        combat_play_fail("003927a0: scores actor " + std::to_string(actor) + " is no actor of the combat");
    return impl_->combat_world->attached_models(actor);
}

// A refusal still finishes the cycle: the view is written back and the line is logged with ":
// refused" added, and the caller learns of it through the result.
bool CombatPlaySession::equip_player_weapon(std::int32_t item) {
    PlayerInventoryCycle cycle(*impl_);
    const bool equipped = WeaponInventory::equip_weapon(cycle.ops(), item);
    cycle.finish("00175ff0(player, " + std::to_string(item) + ")" +
                 (equipped ? "" : ": refused"));
    return equipped;
}

namespace {

// Step 2 of the cycle alone, for the queries.
template <typename Query>
auto player_query(CombatPlaySession::Impl& s, Query query) {
    // The event list and the host live only for this call, so a query must return a value that
    // does not point into them. No view is read in or written back here: the answer rests on the
    // inventory as it stands, and a query must not change it.
    std::vector<WeaponInventoryEvent> events;
    WeaponInventoryOps ops = s.combat_world->install_inventory_host(
        s.config.player, *s.config.increased_ammo_unlock, true, events);
    return query(ops, events);
}

}  // namespace

std::int32_t CombatPlaySession::player_loaded_rounds(std::uint32_t slot) {
    return player_query(*impl_, [slot](WeaponInventoryOps& ops, auto&) {
        return WeaponInventory::loaded_ammo(ops, slot);
    });
}

std::int32_t CombatPlaySession::player_reserve_rounds(std::uint32_t slot) {
    return player_query(*impl_, [slot](WeaponInventoryOps& ops, auto&) {
        return WeaponInventory::reserve_ammo(ops, slot);
    });
}

// Answers the clip capacity that the player's inventory gives for base_count.
std::int32_t CombatPlaySession::player_clip_count(std::int32_t base_count) {
    return player_query(*impl_, [base_count](WeaponInventoryOps& ops,
                                             const std::vector<WeaponInventoryEvent>& events) {
        const std::int32_t count = WeaponInventory::clip_capacity(ops, base_count);
        // The event list is dropped when the query ends, so a recorded change would be lost.
        // Events of kind 7 are let pass; another kind fails loudly.
        for (const WeaponInventoryEvent& event : events)
            if (event.kind() != 7) combat_play_fail("001861f0: the clip count made inventory events");
        return count;
    });
}

// Item -1 stands for the weapon in the active slot, and the answer is false if no slot is active
// or the slot is empty. Another item number is looked up directly, whether or not the player
// carries it.
bool CombatPlaySession::player_item_uses_rounds(std::int32_t item) {
    const WeaponInventory& weapons = player_inventory();
    if (item == -1) {
        if (weapons.active_slot > 7) return false;
        item = weapons.slots[weapons.active_slot].weapon_id;
        if (item < 0) return false;
    }
    // A record with clip value 0 uses no rounds; with 30, or with another nonzero value, it does.
    return weapon_record_i32(impl_->database.record(item), weapon_field::kClip) != 0;
}

// A player index past the end of goggles_bytes reads as 0 (off) instead of failing.
std::uint8_t CombatPlaySession::player_goggles_on() const {
    const Impl& s = *impl_;
    return s.config.player < s.goggles_bytes.size() ? s.goggles_bytes[s.config.player].goggles_on
                                                    : 0;
}

void CombatPlaySession::switch_player_goggles() {
    // The toggle comes first so that the line shows the new state. Passing true matches what the
    // targeting stage does for button result 2.
    flashlight_toggle(impl_->config.player, true);
    impl_->line("00199860(player): +33e7 = " + std::to_string(player_goggles_on()));
}

// Stops the fire sound of one hand and hands back the resulting weapon events, each wrapped with
// its actor. They are not put in the frame here; add_frame_events can do that.
std::vector<CombatEvent> CombatPlaySession::hand_weapon_events(std::uint64_t actor,
                                                               std::uint8_t hand) {
    Impl& s = *impl_;
    // aim_penalties is used for its size, as the number of actors that have an inventory.
    if (actor >= s.aim_penalties.size())
        combat_play_fail("00144ba0: no inventory of actor " + std::to_string(actor));
    std::vector<WeaponEvent> stopped;
    stop_fire_sound(s.inventory(actor), s.database, hand, stopped);
    std::vector<CombatEvent> events;
    for (WeaponEvent& event : stopped) {
        CombatEvent combat;
        combat.actor = actor;
        combat.weapon = std::move(event);
        events.push_back(std::move(combat));
    }
    return events;
}

// Appends at the end and keeps the order. The follow-ups in run_actor_action begin at the list
// size taken just before a shot, so events added earlier are not handled by them.
void CombatPlaySession::add_frame_events(std::vector<CombatEvent> events) {
    std::vector<CombatEvent>& frame = impl_->frame.events;
    frame.insert(frame.end(), std::make_move_iterator(events.begin()),
                 std::make_move_iterator(events.end()));
}

}  // namespace tovik
