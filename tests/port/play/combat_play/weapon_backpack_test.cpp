#include "weapon_backpack.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"

namespace weapon_backpack_test {

using namespace tovik;
using tovik::test::error_of;
namespace bf = backpack_field;

constexpr std::int32_t kPistol = 1;   // class 0: slot 0, clip 10
constexpr std::int32_t kRifle = 2;    // class 2: slot 2
constexpr std::int32_t kGrenade = 3;  // class 8: slot 4, a counted kind
constexpr std::int32_t kSmg = 4;      // class 3: slot 0
constexpr std::int32_t kDarts = 5;    // class 1: slot 1, ammunition kind 1
constexpr std::int32_t kShotgun = 6;  // class 4: slot 1
constexpr std::int32_t kGoggles = 7;  // class 6: slot 6

WeaponDatabase weapons() {
    WeaponDatabase d;
    d.records.resize(8);
    const auto set = [&](std::int32_t id, std::uint8_t weapon_class, std::uint8_t kind) {
        set_weapon_record_u8(d.records[static_cast<std::size_t>(id)], weapon_field::kClass,
                             weapon_class);
        set_weapon_record_u8(d.records[static_cast<std::size_t>(id)], weapon_field::kHoldClass,
                             kind);
        set_weapon_record_u32(d.records[static_cast<std::size_t>(id)], weapon_field::kClip, 10);
        set_weapon_record_u32(d.records[static_cast<std::size_t>(id)], weapon_field::kClips, 4);
    };
    set(kPistol, 0, 0);
    set(kRifle, 2, 0);
    set(kGrenade, 8, 0);
    set(kSmg, 3, 0);
    set(kDarts, 1, 1);
    set(kShotgun, 4, 0);
    set(kGoggles, 6, 0);
    return d;
}

struct Pack {
    WeaponDatabase database = weapons();
    WeaponBackpackHost host;
    std::vector<WeaponBackpackEvent> events;
    WeaponBackpack object;
    WeaponInventory taker;
    std::uint32_t boxes = 0;
    WeaponBackpackOwner owner{7, 1, 1, 0, 0, 0, 0};

    Pack() {
        host.allocate_object_id = [this] { return 0xC0000000u | boxes++; };
        host.owner = [this](std::uint32_t) { return owner; };
        set_backpack_field_u32(object, bf::kObjectId, 0x01000005);
        ops().reset(false, taker);
    }
    WeaponBackpackOps ops() { return {object, database, host, events}; }
    std::vector<std::uint32_t> kinds() const {
        std::vector<std::uint32_t> k;
        for (const WeaponBackpackEvent& e : events) k.push_back(e.kind);
        return k;
    }
    std::int32_t copies(std::uint32_t slot, std::uint32_t entry) const {
        return backpack_field_i32(object, backpack_entry_offset(slot, entry) + bf::kEntryCopies);
    }
};

TEST(WeaponBackpack, AccessorBounds) {
    WeaponBackpack o;
    set_backpack_field_u32(o, 0x318 - 4, 0x11223344);
    EXPECT_EQ(backpack_field_u32(o, 0x318 - 4), 0x11223344u);
    const std::string outside =
        "Weapon backpack: field access outside the 0x318-byte object (the original has no bounds "
        "check)";
    EXPECT_EQ(error_of([&] { backpack_field_u32(o, 0x318 - 3); }), outside);
    EXPECT_EQ(error_of([&] { backpack_field_u8(o, 0x318); }), outside);
    EXPECT_EQ(error_of([&] { set_backpack_field_u32(o, 0xFFFFFFFE, 1); }), outside);
    EXPECT_EQ(backpack_entry_offset(2, 4), 212u * 2 + 160 + 104);
    EXPECT_EQ(error_of([&] { backpack_entry_offset(3, 3); }),
              "Weapon backpack: entry outside the 0x318-byte object");
    BackpackTransform t;
    set_backpack_transform_u32(t, 92, 5);
    EXPECT_EQ(backpack_transform_u32(t, 92), 5u);
    EXPECT_EQ(error_of([&] { backpack_transform_u32(t, 93); }),
              "Backpack object: transform access outside the 0x60-byte component");
    EXPECT_NO_THROW(set_backpack_transform_u8(t, 95, 1));
    EXPECT_EQ(error_of([&] { set_backpack_transform_u8(t, 96, 1); }),
              "Backpack object: transform access outside the 0x60-byte component");
}

TEST(WeaponBackpack, StreamEdges) {
    Pack p;
    p.host.allocate_object_id = {};
    p.host.boxes_unsimulated = true;
    WeaponBackpackOps ops = p.ops();
    // A fresh backpack: slot count 3 and nothing else.
    std::vector<std::uint8_t> fresh(16, 0);
    fresh[0] = 3;
    EXPECT_EQ(write_backpack_contents(ops), fresh);

    // Reserve 40000 travels as 0x9c40 and comes back as -25536.
    ops.add(kRifle, 40000, 7, 0);
    const std::vector<std::uint8_t> stream = write_backpack_contents(ops);
    Pack back;
    back.host = p.host;
    WeaponBackpackOps back_ops = back.ops();
    EXPECT_EQ(read_backpack_contents(back_ops, stream.data(), stream.size()), stream.size());
    EXPECT_EQ(back_ops.totals(kRifle), (BackpackTotals{-25536, 7, -25529}));

    // Seven bytes of slot count 0 read; six are refused; trailing bytes stay unread.
    const std::uint8_t seven[] = {0, 1, 5, 0, 9, 0, 1, 0xAA};
    EXPECT_EQ(read_backpack_contents(back_ops, seven, 8), 7u);
    EXPECT_EQ(backpack_field_i32(back.object, bf::kArmour), 5);
    EXPECT_EQ(error_of([&] { read_backpack_contents(back_ops, seven, 6); }),
              "Weapon backpack: 002536d0: the backpack stream ends inside its contents");
    EXPECT_EQ(error_of([&] { read_backpack_contents(back_ops, seven, 0); }),
              "Weapon backpack: 002536d0: the backpack stream ends inside its contents");

    // A refused stream stores nothing, not even the slots before the bad one.
    const WeaponBackpack before = back.object;
    const std::uint8_t six_entries[] = {2, 3, 1, 0, 1, 0, 1, 4, 0, 1, 2, 6, 0};
    EXPECT_EQ(error_of([&] { read_backpack_contents(back_ops, six_entries, sizeof six_entries); }),
              "Weapon backpack: 002536d0: a backpack stream slot with more than five entries");
    EXPECT_EQ(before.bytes, back.object.bytes);
    const std::uint8_t four_slots[] = {4, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(error_of([&] { read_backpack_contents(back_ops, four_slots, 7); }),
              "Weapon backpack: 002536d0: a backpack stream with more than three slots");
    const std::uint8_t five_pairs[] = {1, 0, 0, 0, 0, 0, 0, 2, 1, 0, 9, 5};
    EXPECT_EQ(error_of([&] { read_backpack_contents(back_ops, five_pairs, sizeof five_pairs); }),
              "Weapon backpack: 002536d0: a backpack stream entry with more than four pairs");
    EXPECT_EQ(before.bytes, back.object.bytes);
    // An empty held slot of class 8 would make the listing read a ninth
    // inventory slot: refused on arrival, class 7 still taken.
    const std::uint8_t class_eight[] = {1, 0, 0, 0, 0, 0, 0, 8, 0, 1};
    EXPECT_EQ(error_of([&] { read_backpack_contents(back_ops, class_eight, sizeof class_eight); }),
              "Weapon backpack: 002536d0: a backpack stream slot of inventory class 8 (the classes "
              "are 0 to 7)");
    EXPECT_EQ(before.bytes, back.object.bytes);
    const std::uint8_t class_seven[] = {1, 0, 0, 0, 0, 0, 0, 7, 0, 1};
    EXPECT_EQ(read_backpack_contents(back_ops, class_seven, sizeof class_seven), sizeof class_seven);
    EXPECT_EQ(error_of([&] { back_ops.list(back.taker); }), "");

    // The writer refuses what the stream cannot say.
    set_backpack_field_u32(back.object, bf::kSlotCount, 4);
    EXPECT_EQ(error_of([&] { write_backpack_contents(back_ops); }),
              "Weapon backpack: 002539b0 packs more than the three slots");
}

TEST(WeaponBackpack, AddCopiesAndRoom) {
    Pack p;
    WeaponBackpackOps ops = p.ops();
    ops.add(kPistol, 12, 10, 0);
    EXPECT_EQ(p.kinds(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(p.events[3], (WeaponBackpackEvent{3, 0xC0000000, 148, 0x01000005, {}}));
    ops.add(kPistol, 30, 8, 0);
    EXPECT_EQ(ops.totals(kPistol), (BackpackTotals{30, 8, 60}));
    ops.add(kPistol, 1, 1, 0);
    ops.add(kPistol, 2, 2, 0);
    EXPECT_EQ(p.copies(0, 0), 4);
    // A fifth copy finds no room: nothing changes and it stays with the giver.
    const WeaponBackpack full = p.object;
    ops.add(kPistol, 50, 50, 1);
    EXPECT_EQ(full.bytes, p.object.bytes);

    // Rifle and darts take slots 1 and 2; a shotgun (slot 1 class) joins the darts' slot.
    ops.add(kRifle, 5, 5, 0);
    ops.add(kDarts, 20, 0, 0);
    ops.add(kShotgun, 4, 4, 0);
    EXPECT_EQ(backpack_field_i32(p.object, backpack_slot_offset(2) + bf::kSlotEntryCount), 2);
    // Goggles (slot 6) have no slot of their class and no free slot.
    const WeaponBackpack no_room = p.object;
    p.events.clear();
    ops.add(kGoggles, 1, 1, 0);
    EXPECT_EQ(no_room.bytes, p.object.bytes);
    EXPECT_TRUE(p.events.empty());  // boxed already: the box check does nothing

    // Neighbours wrap in both directions; a one-entry slot gives the weapon itself.
    EXPECT_EQ(ops.neighbour(kDarts, true), kShotgun);
    EXPECT_EQ(ops.neighbour(kShotgun, false), kDarts);
    EXPECT_EQ(ops.neighbour(kRifle, true), kRifle);
    EXPECT_EQ(ops.neighbour(kGoggles, true), kGoggles);
}

TEST(WeaponBackpack, TakeAndCountedKinds) {
    Pack p;
    WeaponBackpackOps ops = p.ops();
    ops.add(kPistol, 4, 3, 0);
    ops.add(kPistol, 5, 0, 0);
    EXPECT_EQ(ops.take(kPistol, 10), 10);
    EXPECT_EQ(ops.totals(kPistol), (BackpackTotals{2, 0, 2}));
    EXPECT_EQ(ops.take(kPistol, 0), 0);
    EXPECT_EQ(ops.take(kRifle, 5), 0);

    // Ammunition of kind 1 goes by copies: an emptied copy is dropped.
    ops.add(kDarts, 3, 0, 0);
    ops.add(kDarts, 4, 0, 0);
    EXPECT_EQ(ops.take(kDarts, 3), 3);
    EXPECT_EQ(p.copies(1, 0), 1);
    EXPECT_EQ(ops.take(kDarts, 9), 0);  // the one copy left sits at index 1

    // A counted kind adds to its one reserve; a zero add is ignored.
    ops.add(kGrenade, 2, 0, 0);
    ops.add(kGrenade, 3, 0, 0);
    ops.add(kGrenade, 0, 0, 0);
    EXPECT_EQ(ops.totals(kGrenade), (BackpackTotals{5, 0, 5}));
    EXPECT_TRUE(ops.has_or_remove_one(kGrenade, true));
    EXPECT_TRUE(ops.has_or_remove_one(kGrenade, false));
    EXPECT_FALSE(ops.has_or_remove_one(kGrenade, true));

    // Armour: only the first pushed pair is kept.
    ops.push_armour(40, 100);
    ops.push_armour(70, 120);
    EXPECT_EQ(ops.pop_armour(), (BackpackArmour{40, 100, true}));
    EXPECT_EQ(ops.pop_armour(), (BackpackArmour{40, 100, true}));
    EXPECT_EQ(ops.pop_armour(), (BackpackArmour{}));
}

TEST(WeaponBackpack, EmptinessAndOwner) {
    struct Case {
        const char* name;
        bool crate;
        bool dropped;
        WeaponBackpackOwner owner;
        std::vector<std::uint32_t> kinds;  // after the refresh's owner notice
    };
    const WeaponBackpackOwner gone{7, 1, 1, 0, 0, 0, 0};
    const WeaponBackpackOwner disguised{7, 1, 1, 0, 0, 1, 0};
    const std::vector<Case> cases = {
        {"emptied body backpack", false, false, gone, {3, 8}},
        {"owner still disguised", false, false, disguised, {3}},
        {"emptied crate", true, false, gone, {3, 5, 6, 7}},
        {"dropped by its owner", false, true, gone, {3, 8}},
    };
    for (const Case& c : cases) {
        Pack p;
        p.owner = c.owner;
        WeaponBackpackOps ops = p.ops();
        set_backpack_field_u32(p.object, bf::kOwner, 0xA0000001);
        set_backpack_field_u32(p.object, bf::kOwnerIdentity, 7);
        set_backpack_field_u8(p.object, bf::kCrate, c.crate ? 1 : 0);
        ops.add(kRifle, 5, 5, 0);
        if (c.dropped) ops.mark_dropped(kRifle);
        ops.take(kRifle, 10);
        ops.has_or_remove_one(kRifle, false);
        p.events.clear();
        ops.refresh();
        EXPECT_EQ(p.kinds(), c.kinds) << c.name;
        EXPECT_EQ(backpack_field_u8(p.object, bf::kDropped), 0) << c.name;
    }
    // A changed identity hides the owner.
    Pack p;
    p.owner = disguised;
    WeaponBackpackOps ops = p.ops();
    set_backpack_field_u32(p.object, bf::kOwner, 0xA0000001);
    set_backpack_field_u32(p.object, bf::kOwnerIdentity, 7);
    EXPECT_TRUE(ops.owner_allows(true));
    EXPECT_FALSE(ops.owner_allows(false));
    set_backpack_field_u32(p.object, bf::kOwnerIdentity, 8);
    EXPECT_FALSE(ops.owner_allows(true));

    // Without a box maker the box check refuses unless boxes are not simulated.
    Pack bare;
    bare.host.allocate_object_id = {};
    WeaponBackpackOps bare_ops = bare.ops();
    EXPECT_EQ(error_of([&] { bare_ops.add(kRifle, 1, 1, 0); }),
              "Weapon backpack: the hotbox 00170e20 is not hosted (its bounds 00253fb0 are the "
              "gearpack model's +3e0 box, computed by WX0 micro code at model load 0038d720)");
}

TEST(WeaponBackpack, ListAndReset) {
    Pack p;
    WeaponBackpackOps ops = p.ops();
    ops.add(kGoggles, 1, 0, 0);
    ops.add(kRifle, 5, 5, 0);
    p.taker.slots[6].weapon_id = kGoggles;
    p.taker.slots[0].weapon_id = kSmg;
    // Slot 2 empty but flagged for slot class 0: the taker's own weapon is listed.
    set_backpack_field_u8(p.object, backpack_slot_offset(2), 0);
    set_backpack_field_u8(p.object, backpack_slot_offset(2) + bf::kSlotFlag, 1);
    EXPECT_EQ(ops.list(p.taker), (std::vector<std::int32_t>{kRifle, kSmg}));
    p.taker.slots[6].weapon_id = -1;
    EXPECT_EQ(ops.list(p.taker), (std::vector<std::int32_t>{kRifle, kSmg, kGoggles}));
    set_backpack_field_u8(p.object, backpack_slot_offset(2), 9);
    EXPECT_EQ(error_of([&] { ops.list(p.taker); }),
              "Weapon backpack: 002553e0 reads an inventory slot outside the 8 slots");
    EXPECT_EQ(error_of([&] { ops.reset(true, p.taker); }),
              "Weapon backpack: 00258330 reads a player inventory slot outside the 8 slots");
    set_backpack_field_u8(p.object, backpack_slot_offset(2), 0);
    p.taker.slots[6].weapon_id = kGoggles;
    // Keep: a slot of a class the taker holds nothing in stays (the rifle's slot 2).
    ops.reset(true, p.taker);
    EXPECT_TRUE(ops.totals(kRifle).has_value());
    EXPECT_FALSE(ops.totals(kGoggles).has_value());
    EXPECT_NE(backpack_field_u32(p.object, bf::kBox), 0u);
    EXPECT_EQ(backpack_field_f32(p.object, bf::kTimer), -1.0f);
    ops.reset(false, p.taker);
    EXPECT_FALSE(ops.totals(kRifle).has_value());
    EXPECT_EQ(backpack_field_u32(p.object, bf::kBox), 0u);
    EXPECT_EQ(backpack_field_u32(p.object, bf::kEviction), 2u);
}

// Take all: the rifle with its last copy's rounds, then the armour; the
// emptied body backpack asks to be destroyed.
TEST(WeaponBackpack, TakeAllAndTouches) {
    Pack p;
    WeaponInventoryHost inventory_host;
    std::vector<WeaponInventoryEvent> inventory_events;
    WeaponInventoryOps inventory{p.taker, p.database, inventory_host, inventory_events};
    BackpackTaker taker{&inventory, 0, 0};
    p.host.eye_point = [] { return std::array<float, 4>{1, 2, 3, 1}; };
    WeaponBackpackOps ops = p.ops();
    set_backpack_field_u8(p.object, bf::kTakeAll, 1);
    ops.add(kRifle, 12, 5, 0);
    ops.push_armour(40, 100);
    p.events.clear();
    ops.take_all(taker);
    EXPECT_EQ(p.taker.slots[2].weapon_id, kRifle);
    EXPECT_EQ(p.taker.slots[2].loaded, 5);
    EXPECT_EQ(p.taker.slots[2].reserve, 12);
    EXPECT_EQ(taker.armour, 40);
    EXPECT_EQ(taker.armour_max, 100);
    EXPECT_EQ(p.kinds(), (std::vector<std::uint32_t>{9, 11, 12, 13, 14, 15, 12, 14, 3, 8}));
    EXPECT_EQ(p.events[0].p, (std::array<float, 4>{1, 2, 3, 1}));
    EXPECT_EQ(p.events[5].a, kPickupWeaponSound);
    EXPECT_EQ(p.events[6].a, kPickupArmourLabel);

    // Touches: another message is refused; a dead trigger is ignored; a
    // backpack another client holds is asked for over the network.
    BackpackTrigger touch{1, 1, 1, 3, 0, 1, 0, 0};
    EXPECT_EQ(error_of([&] { ops.message(false, touch, taker); }),
              "Weapon backpack: 00254600: a message other than *004f5440 goes to the default "
              "receiver 003cea10 (not hosted)");
    BackpackTrigger dead = touch;
    dead.valid = 0;
    p.events.clear();
    EXPECT_TRUE(ops.message(true, dead, taker));
    EXPECT_TRUE(p.events.empty());
    p.host.networked = true;
    EXPECT_TRUE(ops.message(true, touch, taker));
    EXPECT_EQ(p.events.back(), (WeaponBackpackEvent{16, 0x01000005, 3, 0, {}}));
    set_backpack_field_u32(p.object, bf::kHolder, 3);
    // A menu that cannot open refuses the whole touch: its take-all moves
    // nothing and the backpack is not left in use, with no host or with one
    // whose build fails.
    ops.add(kSmg, 4, 2, 0);
    const WeaponSlot smg_before = p.taker.slots[0];
    BackpackTrigger both = touch;
    both.take_all = 1;
    EXPECT_EQ(error_of([&] { ops.message(true, both, taker); }),
              "Weapon backpack: 001762c0 creates the Triangle confirm menu 00253070 (HUD *004ffc2c "
              "screen +54) and no menu host is set");
    EXPECT_EQ(backpack_field_u8(p.object, bf::kInUse), 0);
    EXPECT_TRUE(ops.totals(kSmg).has_value());
    EXPECT_EQ(p.taker.slots[0].weapon_id, smg_before.weapon_id);
    EXPECT_EQ(p.taker.slots[0].loaded, smg_before.loaded);
    EXPECT_EQ(p.taker.slots[0].reserve, smg_before.reserve);
    p.host.open_pickup_menu = [](std::int32_t) -> std::uint32_t {
        throw std::runtime_error("the menu's build failed");
    };
    EXPECT_EQ(error_of([&] { ops.message(true, touch, taker); }), "the menu's build failed");
    EXPECT_EQ(backpack_field_u8(p.object, bf::kInUse), 0);
    EXPECT_EQ(touch.menu_id, 0u);
    p.host.open_pickup_menu = [](std::int32_t mode) {
        return 700u + static_cast<std::uint32_t>(mode);
    };
    EXPECT_TRUE(ops.message(true, touch, taker));
    EXPECT_EQ(touch.menu_id, 701u);
    EXPECT_EQ(backpack_field_u8(p.object, bf::kInUse), 1);
}

}  // namespace weapon_backpack_test
