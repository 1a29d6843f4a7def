/*
 * Drives the weapon inventory through adding, equipping, cycling, holstering, reloading and
 * clearing weapons, and checks both the resulting state and what was reported on the way.
 * Operations go through `ops`, which ties one inventory to a small weapon database, a host and an
 * event list. The host's callbacks record what they are given, so tests can compare events,
 * announcements and change notices in order. Several tests also write inventory fields directly to
 * reach a state without playing through it. Weapons must be added, or their slots filled by hand,
 * before a slot can be equipped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "error_text.h"
#include "weapon_fixture.h"
#include "weapon_inventory.h"

namespace tovik {
namespace {

using test::error_of;
using Event = WeaponInventoryEvent;
using Inv = WeaponInventory;

// Weapon ids of the test database.
constexpr std::int32_t kPistol = 0;   // class 0 -> slot 0, ammo type 1
constexpr std::int32_t kRifle = 1;    // class 2 -> slot 2, ammo type 2
constexpr std::int32_t kItem = 2;     // class 6 -> slot 6, hold class 5
constexpr std::int32_t kHose = 3;     // class 5 -> slot 3, full_auto 2
constexpr std::int32_t kSmg = 4;      // class 9 -> slot 5, ammo type 1
constexpr std::int32_t kRockets = 5;  // class 8 -> slot 4, hold class 1, ammo type 1

// A record's position is its weapon id, so the order must match the constants above. The `weapon`
// arguments are class, clip size, clip count and ammunition type; the pistol's reserve capacity is
// therefore 3 x 12 = 36 rounds.
WeaponDatabase test_database() {
    WeaponDatabase db = WeaponDatabase::parse(test::wdb_file({
        test::weapon(0, 12, 3, 1),
        test::weapon(2, 30, 2, 2).u8(313, 1),
        test::weapon(6, 1, 0, 9).u8(240, 5),
        test::weapon(5, 50, 1, 3).u8(120, 2),
        test::weapon(9, 25, 2, 1).u8(120, 1),
        test::weapon(8, 1, 4, 1).u8(240, 1),
    }));
    return db;
}

// Words that are not listed keep the value of a fresh event, so expectations spell out just the
// leading ones; word 0 is the event kind. The list must not be longer than the event's word array,
// since the copy does not check.
Event ev(std::initializer_list<std::uint32_t> words) {
    Event e;
    std::copy(words.begin(), words.end(), e.words.begin());
    return e;
}

// An inventory with a recording host.
struct Fixture {
    WeaponDatabase db = test_database();
    WeaponInventoryHost host;
    std::vector<Event> events;
    std::vector<Event> announced;
    std::vector<std::tuple<int, int, int>> changes;
    std::vector<int> attached;
    WeaponInventory inv;
    // Declared after the four members it is built from, because members are initialised in
    // declaration order. Later changes a test makes to `host`, `db` or `inv` are seen through it.
    WeaponInventoryOps ops{inv, db, host, events};

    Fixture() {
        // The callbacks capture `this`, so a fixture has to stay where it was constructed.
        host.on_event = [this](const Event& e) { announced.push_back(e); };
        // The bytes are widened to int so that failed comparisons print numbers rather than
        // characters.
        host.notify = [this](std::uint8_t k, std::uint8_t s, std::int32_t v) {
            changes.emplace_back(k, s, v);
        };
        // Reports any attachment point as occupied, which lets equipping go through, and notes
        // which points were asked about.
        host.point_occupied = [this](std::uint8_t category) {
            attached.push_back(category);
            return true;
        };
        // `false` leaves out the default object, so tests start with empty slots and no events.
        Inv::initialise(inv, this, false, db, host, events);
    }
    // Forgets what was recorded but leaves the inventory as it is, so a test can set up first and
    // then compare just the step it is about.
    void clear() {
        events.clear();
        announced.clear();
        changes.clear();
        attached.clear();
    }
};

TEST(WeaponInventory, InitialStateAndDefaultObject) {
    Fixture f;
    const WeaponInventory& inv = f.inv;
    std::vector<int> flags;
    for (const WeaponSlot& s : inv.slots) {
        flags.push_back(s.flag);
        EXPECT_EQ(s.weapon_id, -1);
        EXPECT_EQ(s.loaded, 0);
    }
    EXPECT_EQ(flags, (std::vector<int>{1, 1, 1, 1, 0, 0, 1, 1}));
    EXPECT_EQ(inv.active_slot, 6);
    EXPECT_EQ(inv.last_slot, 6);
    EXPECT_EQ(inv.owner, &f);
    EXPECT_EQ(inv.since_shot[1], 10000.0f);
    EXPECT_EQ(inv.zoom, 180.0f);
    EXPECT_EQ(inv.burst_target_id, -1);
    EXPECT_EQ(inv.torch_effect, -1);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(inv.flicker_rate), 0xA5A5A5A5u);
    EXPECT_EQ(inv.inventory_object_exists, 0);
    EXPECT_EQ(inv.held_weapon_id(), -1);
    EXPECT_TRUE(f.events.empty());

    // Initialising again with `true` replaces the old state and creates the default object, which
    // places weapon 103 in slot 0 without ammunition.
    Inv::initialise(f.inv, nullptr, true, f.db, f.host, f.events);
    // Event 0 is recorded only; weapon 103 reads record 0 (the pistol).
    EXPECT_EQ(f.events, std::vector<Event>{Event{}});
    EXPECT_TRUE(f.announced.empty());
    EXPECT_EQ(f.inv.slots[0].weapon_id, 103);
    EXPECT_EQ(f.inv.slots[0].loaded, 0);
    EXPECT_EQ(f.inv.inventory_object.marker, -2);
    EXPECT_EQ(f.changes, (std::vector<std::tuple<int, int, int>>{{5, 103, 0}}));
    // The object exists after the call above, and a second one is refused.
    EXPECT_EQ(error_of([&] { Inv::create_default_object(f.ops); }),
              "Weapon inventory: default object already exists");
}

TEST(WeaponInventory, SecondPistolGoesToTheSecondHand) {
    Fixture f;
    f.host.player = 1;
    // A copy brings 12 loaded rounds and 36 in reserve. Queries of slot 0 add up both hands,
    // giving 24 and 72, while slot 1 reports its own 12.
    Inv::add_weapon(f.ops, kPistol, true, true);
    Inv::add_weapon(f.ops, kPistol, true, true);
    EXPECT_EQ(f.inv.slots[0].weapon_id, kPistol);
    EXPECT_EQ(f.inv.slots[1].weapon_id, kPistol);
    EXPECT_EQ(Inv::loaded_ammo(f.ops, 0), 24);
    EXPECT_EQ(Inv::reserve_ammo(f.ops, 0), 72);
    EXPECT_EQ(Inv::loaded_ammo(f.ops, 1), 12);
    EXPECT_EQ(f.events, (std::vector<Event>{ev({1, 0}), ev({7, 5}), ev({1, 0}), ev({7, 5})}));
    EXPECT_EQ(f.announced, f.events);
    // A third copy overwrites slot 0.
    f.inv.slots[0].loaded = 1;
    // Added without ammunition, so the loaded count drops from 1 to 0 and shows that slot 0 was
    // replaced; slot 1 keeps its 12 rounds.
    Inv::add_weapon(f.ops, kPistol, false, false);
    EXPECT_EQ(f.inv.slots[0].loaded, 0);
    EXPECT_EQ(f.inv.slots[1].loaded, 12);
    // Change kind 5 carries the weapon id and the clips that came with it: 3 for the first two
    // copies, 0 for the last.
    EXPECT_EQ(f.changes, (std::vector<std::tuple<int, int, int>>{{5, 0, 3}, {5, 0, 3}, {5, 0, 0}}));
}

TEST(WeaponInventory, AddedWeaponEventsAndHeldItems) {
    Fixture f;
    Inv::create_default_object(f.ops);
    f.clear();
    // With a nonzero model word the weapon is attached at once by event 3, which carries the word.
    // With zero there, adding gives event 1 with the weapon id instead, as in the pistol test
    // above.
    set_weapon_record_u32(f.db.records[kItem], 316, 0xBEEF);  // a loaded model
    Inv::add_weapon(f.ops, kItem, true, false);
    // Event 3 (slot 6's category while another slot is active) then event 6.
    EXPECT_EQ(f.events, (std::vector<Event>{ev({3, 2, 6, 0, 0xBEEF}), ev({6, 2, 6})}));
    // A weapon for slot 6 also becomes the inventory object, taking over from the default one.
    EXPECT_EQ(f.inv.inventory_object.weapon_id, kItem);
    EXPECT_EQ(f.inv.inventory_object.present, 1);
    // While slot 6 is active its code is the slot's group (6); slot 1 with
    // slot 0 active codes 1.
    f.inv.active_slot = 0;
    f.clear();
    // Weapon 103 is not in the table and reads record 0, so the model has to be set on the
    // pistol's record.
    set_weapon_record_u32(f.db.records[kPistol], 316, 1);
    Inv::add_weapon(f.ops, 103, false, false);  // second hand beside the default
    Inv::add_weapon(f.ops, 103, false, false);  // overwrites slot 0
    EXPECT_EQ(f.events, (std::vector<Event>{ev({3, 103, 1, 0, 1}), ev({3, 103, 0, 0, 1})}));
}

TEST(WeaponInventory, ClipCounts) {
    struct Case {
        bool extra;
        std::int32_t clips, result;
    };
    // The bonus adds at least one clip, even to none, and grows with the count: 5 becomes 6, but
    // 10 becomes 12.
    for (const Case c : {Case{true, 0, 1}, Case{true, 1, 2}, Case{true, 5, 6}, Case{true, 10, 12},
                         Case{true, 4, 5}, Case{false, 5, 5}, Case{false, 0, 0}}) {
        Fixture f;
        f.host.clip_bonus = c.extra;
        EXPECT_EQ(Inv::clip_capacity(f.ops, c.clips), c.result) << c.clips;
        EXPECT_TRUE(f.events.empty());
    }
    Fixture f;
    f.host.clip_bonus = 1;
    Inv::add_weapon(f.ops, kPistol, true, false);
    // The pistol's 3 clips become 4, so 48 rounds instead of 36.
    EXPECT_EQ(f.inv.slots[0].reserve, 4 * 12);
}

TEST(WeaponInventory, ReserveAmmunition) {
    Fixture f;
    Inv::add_weapon(f.ops, kPistol, true, false);  // reserve 36 of 36
    f.inv.slots[0].reserve = 30;
    f.changes.clear();
    // Capacity is 36, so of the 10 rounds offered there is room for 6. The return value is the
    // change in the reserve, not the offer.
    EXPECT_EQ(Inv::add_reserve_ammo(f.ops, 0, 10, false), 6);
    EXPECT_EQ(f.inv.slots[0].reserve, 36);
    EXPECT_EQ(Inv::add_reserve_ammo(f.ops, 0, 10, true), 10);  // beyond capacity
    EXPECT_EQ(f.inv.slots[0].reserve, 46);
    // A normal add to an overfilled reserve trims it to capacity, so the result is negative: 46
    // falls to 36.
    EXPECT_EQ(Inv::add_reserve_ammo(f.ops, 0, 1, false), -10);  // lowered to capacity
    EXPECT_EQ(f.inv.slots[0].reserve, 36);
    // The notice carries the amount offered, 10 and 1, not the amount taken. The add that ignored
    // capacity sent none.
    EXPECT_EQ(f.changes, (std::vector<std::tuple<int, int, int>>{{4, 0, 10}, {4, 0, 1}}));
    // Asking for more than is there gives what is left.
    EXPECT_EQ(Inv::take_reserve_ammo(f.ops, 0, 50, false), 36);
    EXPECT_EQ(Inv::take_reserve_ammo(f.ops, 0, 5, true), 0);
    EXPECT_EQ(error_of([&] { Inv::add_reserve_ammo(f.ops, 8, 1, false); }),
              "Weapon inventory: slot outside the 8-slot array");

    // Dual pistols: slot 0's reserve counts for both hands.
    Fixture d;
    Inv::add_weapon(d.ops, kPistol, true, false);
    Inv::add_weapon(d.ops, kPistol, true, false);
    EXPECT_EQ(Inv::take_reserve_ammo(d.ops, 0, 7, false), 7);
    // The 72 rounds less 7 leave 65, and slot 0 stores half of that rounded up: (65 + 1) / 2 = 33.
    // Counted for both hands this makes 66, which is what the next take returns.
    EXPECT_EQ(d.inv.slots[0].reserve, 33);
    EXPECT_EQ(Inv::take_reserve_ammo(d.ops, 0, 100, false), 66);
    EXPECT_EQ(d.inv.slots[0].reserve, 0);
}

TEST(WeaponInventory, AmmunitionSharedBetweenWeapons) {
    Fixture f;
    Inv::add_weapon(f.ops, kPistol, true, false);
    Inv::add_weapon(f.ops, kSmg, true, false);      // same ammunition type
    Inv::add_weapon(f.ops, kRockets, true, false);  // same type, hold class 1
    Inv::add_weapon(f.ops, kRifle, true, false);
    f.inv.slots[0].reserve = 30;  // room 6
    f.inv.slots[5].reserve = 40;  // room 10
    f.inv.active_slot = 5;
    f.changes.clear();
    // Of the 100 rounds the active slot 5 takes 10 and passes on 90, and slot 0 takes 6 of those,
    // 16 in total. The rifle uses another ammunition type, and the rockets are passed over without
    // a notice.
    EXPECT_EQ(Inv::add_ammo_for_weapon(f.ops, kPistol, 100), 16);
    EXPECT_EQ(f.inv.slots[5].reserve, 50);
    EXPECT_EQ(f.inv.slots[0].reserve, 36);
    EXPECT_EQ(f.inv.slots[4].reserve, 4);  // rockets untouched
    // The active slot first, then slots 0..5 with what remains.
    EXPECT_EQ(f.changes, (std::vector<std::tuple<int, int, int>>{{4, 5, 100}, {4, 0, 90}}));

    // Dual weapons are averaged afterwards.
    Fixture d;
    Inv::add_weapon(d.ops, kPistol, true, false);
    Inv::add_weapon(d.ops, kPistol, true, false);
    d.inv.slots[0].loaded = 3;
    d.inv.slots[0].reserve = 0;
    // The result counts the rounds added before averaging. Rounding up can add one more to a pair:
    // 15 loaded rounds become 8 and 8.
    EXPECT_EQ(Inv::add_ammo_for_weapon(d.ops, kPistol, 5), 5);
    EXPECT_EQ(d.inv.slots[0].loaded, 8);  // (3 + 12 + 1) / 2
    EXPECT_EQ(d.inv.slots[1].loaded, 8);
    EXPECT_EQ(d.inv.slots[0].reserve, 21);  // (5 + 36 + 1) / 2
}

TEST(WeaponInventory, OnlyAControlledPlayerHearsTheSwitch) {
    struct Case {
        std::uint8_t player;
        std::uint8_t controlled;
        bool sound;
    };
    for (const Case& c : std::vector<Case>{{1, 1, true}, {1, 0, false}, {0, 1, false}}) {
        Fixture f;
        f.host.player = c.player;
        f.host.controlled = c.controlled;
        // The switch sound carries the actor's position, so the host must supply one or equipping
        // fails.
        f.host.position = [] { return std::array<float, 4>{}; };
        Inv::add_weapon(f.ops, kRifle, true, false);
        f.clear();
        EXPECT_TRUE(Inv::equip_slot(f.ops, 2));
        // Event kind 8 is the switch sound.
        const bool sound = std::any_of(f.events.begin(), f.events.end(),
                                       [](const Event& e) { return e.kind() == 8; });
        EXPECT_EQ(sound, c.sound) << int(c.player) << int(c.controlled);
    }
    // A default host is controlled but is no player, so tests that want the sound set just
    // `player`.
    EXPECT_EQ(tovik::WeaponInventoryHost{}.controlled, 1);
    EXPECT_EQ(tovik::WeaponInventoryHost{}.player, 0);
}

TEST(WeaponInventory, EquipWithASecondHand) {
    Fixture f;
    f.host.player = 1;  // a new actor's host is controlled already
    f.host.position = [] { return std::array<float, 4>{1.0f, 2.0f, 3.0f, 1.0f}; };
    Inv::add_weapon(f.ops, kRifle, true, false);
    Inv::add_weapon(f.ops, kPistol, true, false);
    Inv::add_weapon(f.ops, kPistol, true, false);
    EXPECT_TRUE(Inv::equip_slot(f.ops, 2));
    // Drops the events of the first equip, so the list below starts with the rifle being put away.
    f.clear();
    EXPECT_TRUE(Inv::equip_slot(f.ops, 0));
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    // Slot 2 is put away; slot 1 is equipped first (no switch sound for the
    // second hand), then slot 0 with the sound.
    EXPECT_EQ(f.events, (std::vector<Event>{ev({5, 0, 0, 2}), ev({5, 0, 4, 1}),
                                            ev({8, 0, 0, 0, 0, bits(1), bits(2), bits(3), bits(1)}),
                                            ev({5, 0, 3, 0})}));
    // The host is asked about the same points that appear as the third word of the two equip
    // events.
    EXPECT_EQ(f.attached, (std::vector<int>{4, 3}));
    EXPECT_EQ(f.inv.active_slot, 0);
    EXPECT_EQ(f.inv.inventory_level, -1);
    EXPECT_EQ(f.inv.held_weapon_id(), kPistol);
    EXPECT_FALSE(Inv::equip_slot(f.ops, 0));  // already active

    // Holstering slot 0 puts both hands away, slot 1 first.
    f.clear();
    Inv::holster(f.ops);
    // The last two words are those of the equip events swapped: {4, 1} becomes {1, 4} and {3, 0}
    // becomes {0, 3}.
    EXPECT_EQ(f.events, (std::vector<Event>{ev({5, 0, 1, 4}), ev({5, 0, 0, 3})}));
    EXPECT_EQ(f.inv.active_slot, 6);
    EXPECT_EQ(f.inv.last_slot, 0);
}

TEST(WeaponInventory, BlockedChangesStillSwitchOnEquip) {
    Fixture f;
    Inv::add_weapon(f.ops, kPistol, true, false);
    Inv::add_weapon(f.ops, kRifle, true, false);
    Inv::equip_slot(f.ops, 0);
    // A burst still running in either hand blocks a weapon change, here the second hand while a
    // single pistol is held.
    f.inv.burst_left[1] = 1;
    EXPECT_FALSE(Inv::can_change_weapon(f.ops));
    f.clear();
    // `equip_slot` does not ask `can_change_weapon`, so the switch happens, but the pistol is not
    // put away first.
    EXPECT_TRUE(Inv::equip_slot(f.ops, 2));
    EXPECT_EQ(f.events, std::vector<Event>{ev({5, 0, 2, 0})});  // no put-away event
    EXPECT_EQ(f.inv.active_slot, 2);
    // These four calls do respect the block, the forced holster included, and leave slot 2 active.
    EXPECT_FALSE(Inv::equip_weapon(f.ops, kPistol));
    Inv::cycle_weapon(f.ops, true);
    Inv::holster(f.ops);
    Inv::force_holster(f.ops);
    EXPECT_EQ(f.inv.active_slot, 2);
    // The inventory object in use blocks as well.
    f.inv.burst_left[1] = 0;
    Inv::create_default_object(f.ops);
    f.inv.inventory_object.state = 1;
    EXPECT_FALSE(Inv::can_change_weapon(f.ops));
}

TEST(WeaponInventory, EquipByWeaponId) {
    Fixture f;
    Inv::add_weapon(f.ops, kRifle, true, false);
    EXPECT_FALSE(Inv::equip_weapon(f.ops, kHose));  // its slot holds nothing
    EXPECT_TRUE(Inv::equip_weapon(f.ops, kRifle));
    EXPECT_EQ(f.inv.active_slot, 2);
    // Id -1 means no weapon: slot 6 becomes active and the previous slot is remembered. Repeating
    // it still succeeds and then remembers slot 6 itself.
    EXPECT_TRUE(Inv::equip_weapon(f.ops, -1));
    EXPECT_EQ(f.inv.active_slot, 6);
    EXPECT_EQ(f.inv.last_slot, 2);
    EXPECT_TRUE(Inv::equip_weapon(f.ops, -1));
    EXPECT_EQ(f.inv.last_slot, 6);
    // An unknown id reads record 0 (a pistol, slot 0).
    Inv::add_weapon(f.ops, 77, false, false);
    EXPECT_EQ(f.inv.slots[0].weapon_id, 77);
    // The slot comes from the class of the record that the id reads, so an unknown id gets the
    // pistol's slot.
    EXPECT_EQ(Inv::slot_of_weapon(f.ops, 77), 0u);
}

TEST(WeaponInventory, Cycling) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> filled;
        std::uint8_t active;
        bool holster_after_last;
        std::uint8_t want_active;
    };
    // The search goes upward from the active slot through 0 to 5, passing over slot 1. Past the
    // end it either wraps to the first filled slot or, with `holster_after_last`, ends at slot 6
    // with nothing held. From slot 6 or 7 it starts at slot 0.
    const Case cases[] = {
        {"wraps to slot 0", {0, 5}, 5, false, 0},
        {"puts the last away", {0, 5}, 5, true, 6},
        {"next slot", {0, 2, 5}, 0, false, 2},
        {"skips the second hand", {0, 1, 5}, 0, true, 5},
        {"nothing held: the first", {2, 5}, 6, false, 2},
        {"from slot 7: slots 0..5", {3, 7}, 7, false, 3},
        {"alone without wrap stays", {3}, 3, false, 3},
    };
    // Indexed by slot, so that a filled slot holds a weapon whose class belongs there; slot 1
    // takes a second pistol.
    const std::int32_t by_slot[] = {kPistol, kPistol, kRifle, kHose, kRockets, kSmg, kItem, kItem};
    for (const Case& c : cases) {
        Fixture f;
        // Set directly rather than through `add_weapon`, as cycling needs no ammunition here.
        for (const std::uint32_t s : c.filled) f.inv.slots[s].weapon_id = by_slot[s];
        f.inv.active_slot = c.active;
        Inv::cycle_weapon(f.ops, c.holster_after_last);
        EXPECT_EQ(f.inv.active_slot, c.want_active) << c.name;
    }
}

TEST(WeaponInventory, FireAndReloadChecks) {
    Fixture f;
    Inv::add_weapon(f.ops, kSmg, true, false);
    EXPECT_FALSE(Inv::ready_to_fire(f.ops, false));  // nothing held
    EXPECT_FALSE(Inv::can_reload(f.ops));
    Inv::equip_slot(f.ops, 5);
    EXPECT_TRUE(Inv::ready_to_fire(f.ops, false));
    EXPECT_TRUE(Inv::active_weapon_full_auto(f.ops));
    EXPECT_FALSE(Inv::can_reload(f.ops));  // a full clip
    f.inv.slots[5].loaded = 3;
    EXPECT_TRUE(Inv::can_reload(f.ops));
    // With its own reserve empty the weapon cannot reload until another one with the same
    // ammunition type is carried, which the pistol added next provides.
    f.inv.slots[5].reserve = 0;
    EXPECT_FALSE(Inv::can_reload(f.ops));
    Inv::add_weapon(f.ops, kPistol, true, false);  // shares the ammunition type
    EXPECT_TRUE(Inv::can_reload(f.ops));
    f.inv.burst_left[0] = 1;
    EXPECT_FALSE(Inv::ready_to_fire(f.ops, false));
    // The argument lets a shot through while a burst is running, as the burst's own shots need; it
    // does not override spin-up or cooldown below.
    EXPECT_TRUE(Inv::ready_to_fire(f.ops, true));
    EXPECT_FALSE(Inv::can_reload(f.ops));
    f.inv.burst_left[0] = 0;
    f.inv.spin_up[0] = 0.5f;
    EXPECT_FALSE(Inv::ready_to_fire(f.ops, true));
    f.inv.spin_up[0] = 0;
    f.inv.cooldown[0] = 0.1f;
    EXPECT_FALSE(Inv::ready_to_fire(f.ops, true));
    f.inv.cooldown[0] = 0;
    // The timers are kept per hand and the active hand's are read. A negative cooldown counts as
    // elapsed.
    f.inv.active_hand = 1;
    f.inv.cooldown[1] = -1;
    EXPECT_TRUE(Inv::ready_to_fire(f.ops, false));
    f.inv.active_hand = 2;
    EXPECT_EQ(error_of([&] { Inv::ready_to_fire(f.ops, false); }),
              "Weapon inventory: active hand outside 0/1");

    // full_auto 2 never reloads.
    Fixture h;
    Inv::add_weapon(h.ops, kHose, true, false);
    Inv::equip_slot(h.ops, 3);
    // The clip is empty and the reserve still holds 50 rounds, so the `full_auto` value is what
    // prevents the reload.
    h.inv.slots[3].loaded = 0;
    EXPECT_FALSE(Inv::can_reload(h.ops));
    EXPECT_FALSE(Inv::active_weapon_full_auto(h.ops));
}

TEST(WeaponInventory, RandomAmmunition) {
    Fixture f;
    // The generator is required even though the inventory is empty and no draw would be needed.
    EXPECT_EQ(error_of([&] { Inv::add_random_ammo(f.ops, nullptr, 0.5f, 0.5f); }),
              "Weapon inventory 00142170: the game RNG is required");
    // clip 10, clips 0: total 0, so loaded and reserve become 0.
    Fixture z;
    // The record is changed before the weapon is added, so that its total works out as 0 x 10
    // rounds.
    set_weapon_record_u32(z.db.records[kRifle], 112, 10);
    set_weapon_record_u32(z.db.records[kRifle], 116, 0);
    Inv::add_weapon(z.ops, kRifle, true, false);
    int calls = 0;
    Inv::add_random_ammo(
        z.ops,
        [&] {
            ++calls;
            return 0x40000000;
        },
        0.5f, 0.5f);
    EXPECT_EQ(z.inv.slots[2].loaded, 0);
    EXPECT_EQ(z.inv.slots[2].reserve, 0);
    // A total of zero uses up one draw; the second draw, which moves rounds out of the clip, is
    // not made.
    EXPECT_EQ(calls, 1);

    // Pistol: total 36; f = 0 + 1 x 0.5 = 0.5, amount 18; loaded 12, excess 6;
    // the move is 0.25 x 12 = 3 rounds. Rockets (hold class 1): all reserve.
    Fixture g;
    Inv::add_weapon(g.ops, kPistol, true, false);
    Inv::add_weapon(g.ops, kRockets, true, false);
    // Draws are scaled by 2^31, so 0x40000000 is 0.5 and 0x20000000 is 0.25. The pistol uses the
    // first two and the rockets the third, so the slot order matters.
    const std::int32_t draws[] = {0x40000000, 0x20000000, 0x40000000};
    int next = 0;
    Inv::add_random_ammo(
        g.ops, [&] { return draws[next++]; }, 0.0f, 1.0f);
    EXPECT_EQ(g.inv.slots[0].loaded, 9);
    EXPECT_EQ(g.inv.slots[0].reserve, 9);
    // Rockets: total 4 < 10, f = 0.5 doubled = 1, amount 4.
    EXPECT_EQ(g.inv.slots[4].loaded, 0);
    EXPECT_EQ(g.inv.slots[4].reserve, 4);

    Fixture big;
    Inv::add_weapon(big.ops, kRifle, true, false);  // 60 rounds x 1e9
    // A draw of 0 gives the lower bound, and 60 x 1e9 does not fit in 32 bits. The conversion must
    // fail rather than wrap.
    EXPECT_EQ(error_of([&] {
                  Inv::add_random_ammo(
                      big.ops, [] { return 0; }, 1e9f, 1e9f);
              }),
              "Weapon inventory 00142170: an amount outside the cvt.w.s range");
}

TEST(WeaponInventory, ClearingSlots) {
    Fixture f;
    Inv::add_weapon(f.ops, kPistol, true, false);
    Inv::add_weapon(f.ops, kPistol, true, false);
    Inv::add_weapon(f.ops, kRifle, true, false);  // record byte 313: model kept
    Inv::equip_slot(f.ops, 0);
    f.clear();
    Inv::clear_slot(f.ops, 1, true);  // the second hand while slot 0 is active
    Inv::clear_slot(f.ops, 2, true);
    // The pistol gives event 4 and then event 2, which releases its model. The rifle's record has
    // byte 313 set, so its event 2 is left out.
    EXPECT_EQ(f.events, (std::vector<Event>{ev({4, 0, 1}), ev({2, 0}), ev({4, 1, 2})}));
    EXPECT_EQ(f.changes, (std::vector<std::tuple<int, int, int>>{{0, 1, 1}, {0, 2, 1}}));
    EXPECT_EQ(f.inv.slots[1].weapon_id, -1);
    f.clear();
    Inv::clear_slot(f.ops, 0, false);
    // With `false` the pistol gives no event 2 either. Clearing the active slot falls back to slot
    // 6.
    EXPECT_EQ(f.events, std::vector<Event>{ev({4, 0, 0})});
    EXPECT_EQ(f.inv.active_slot, 6);
    EXPECT_EQ(f.inv.held_weapon_id(), -1);

    Fixture r;
    Inv::add_weapon(r.ops, kSmg, true, false);
    Inv::add_weapon(r.ops, kRifle, true, false);
    r.clear();
    // Slots are cleared in ascending order before the new weapon is added and equipped. The -1
    // stands for no weapon and adds nothing.
    Inv::reset_to_weapons(r.ops, -1, kPistol);
    EXPECT_EQ(r.inv.slots[2].weapon_id, -1);
    EXPECT_EQ(r.inv.slots[5].weapon_id, -1);
    EXPECT_EQ(r.inv.active_slot, 0);
    EXPECT_EQ(r.events, (std::vector<Event>{ev({4, 1, 2}), ev({4, 4, 9}), ev({2, 4}), ev({1, 0}),
                                            ev({5, 0, 3, 0})}));
}

TEST(WeaponInventory, FailuresKeepWhatWasDone) {
    Fixture f;
    f.host.point_occupied = nullptr;
    Inv::add_weapon(f.ops, kRifle, true, false);
    EXPECT_EQ(error_of([&] { Inv::equip_slot(f.ops, 2); }),
              "Weapon inventory: equip needs the actor's model attachment table");
    // The active slot is written before the attachment is looked up, so it stays changed after the
    // error.
    EXPECT_EQ(f.inv.active_slot, 2);
    f.host.player = 1;
    f.host.controlled = 1;
    // Put back by hand, because equipping the slot that is already active would return early with
    // false.
    f.inv.active_slot = 6;
    // The attachment callback is still null, so this message shows that the sound comes before the
    // attachment.
    EXPECT_EQ(error_of([&] { Inv::equip_slot(f.ops, 2); }),
              "Weapon inventory: the switch sound needs the actor's +c0 position");
    EXPECT_EQ(f.inv.last_slot, 6);
    f.inv.active_slot = 9;
    EXPECT_EQ(error_of([&] { f.inv.held_weapon_id(); }),
              "GetActiveWeapon 001855c0: held slot 9 past the slot array");
    // Slot 6 stands for the active slot, so the bad value 9 is caught here too.
    EXPECT_EQ(error_of([&] { Inv::loaded_ammo(f.ops, 6); }),
              "Weapon inventory: slot outside the 8-slot array");
    EXPECT_EQ(weapon_slot_category(4), 8u);
    EXPECT_EQ(weapon_slot_group(6), 6u);
    EXPECT_EQ(error_of([] { weapon_slot_group(8); }),
              "Weapon inventory: slot outside the 8-slot array");
}

TEST(WeaponInventory, QueriesOfTheActiveSlot) {
    Fixture f;
    Inv::add_weapon(f.ops, kRifle, true, false);
    Inv::add_weapon(f.ops, kPistol, true, false);
    // Nothing held: slot 6 means slot 0.
    EXPECT_EQ(Inv::loaded_ammo(f.ops, 6), 12);
    EXPECT_EQ(Inv::clip_size(f.ops, 6), 12);
    Inv::equip_slot(f.ops, 2);
    // Once a weapon is held, slot 6 refers to the active slot, so the rifle's values come back
    // instead of the pistol's.
    EXPECT_EQ(Inv::loaded_ammo(f.ops, 6), 30);
    EXPECT_EQ(Inv::reserve_ammo(f.ops, 6), 60);
    EXPECT_EQ(Inv::clip_size(f.ops, 6), 30);
    EXPECT_TRUE(Inv::set_loaded_ammo(f.ops, 2, 4));
    EXPECT_EQ(Inv::loaded_ammo(f.ops, 2), 4);
    // Change kind 3 reports a new loaded count.
    EXPECT_EQ(std::get<0>(f.changes.back()), 3);
}

}  // namespace
}  // namespace tovik
