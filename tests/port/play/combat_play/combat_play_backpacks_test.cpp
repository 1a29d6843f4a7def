#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "error_text.h"
#include "backpack_level.h"

namespace combat_play_backpacks_test {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::linked_level::kDarts;
using tovik::test::linked_level::kPistol;
using tovik::test::linked_level::kRifle;
using tovik::test::linked_level::Linked;
using tovik::test::backpack_level::Level;
namespace bf = backpack_field;

BackpackInvRecord crate_record(std::uint32_t version = 0x39) {
    BackpackInvRecord r;
    r.version = version;
    r.id_high = 0x12;
    r.id_low = 0x34;
    r.position = {5.0f, 6.0f, 0.0f};
    r.items[0] = {kRifle, 2, 3, 0};
    r.items[1] = {kDarts, 2, 3, 0};
    r.items[2] = {kPistol, 5, 1, 1};
    return r;
}

// A crate of clips 3, copies 2 of a clip-10 rifle holds two copies of (20, 10);
// of darts (ammunition kind 1) one copy of (50, 10); of five pistols only four.
TEST(CombatPlayCrates, ContentsBoxAndRefusals) {
    Level v;
    const std::vector<std::uint64_t> crates = v.s.construct_crates({crate_record()}, {});
    ASSERT_EQ(crates, (std::vector<std::uint64_t>{0}));
    const CombatBackpack& crate = v.s.backpacks()[0];
    EXPECT_EQ(crate.crate, 1);
    EXPECT_EQ(crate.active, 1);
    EXPECT_EQ(backpack_field_u32(crate.object, bf::kObjectId), 0x120034u);
    EXPECT_EQ(v.totals(0, kRifle), (BackpackTotals{20, 10, 60}));
    EXPECT_EQ(v.copies(0, 0, 0), 2);
    EXPECT_EQ(v.totals(0, kDarts), (BackpackTotals{50, 10, 60}));
    EXPECT_EQ(v.copies(0, 1, 0), 1);
    EXPECT_EQ(v.copies(0, 2, 0), 4);  // the fifth pistol stayed out
    // Each copy's own pair: (reserve, loaded) per copy of an entry.
    const auto pairs = [&](std::uint32_t slot) {
        const std::uint32_t entry = backpack_entry_offset(slot, 0);
        std::vector<std::pair<std::int32_t, std::int32_t>> list;
        for (std::int32_t j = 0; j < v.copies(0, slot, 0); ++j)
            list.emplace_back(
                backpack_field_i32(crate.object, entry + 4 * static_cast<std::uint32_t>(j)),
                backpack_field_i32(crate.object, entry + 16 + 4 * static_cast<std::uint32_t>(j)));
        return list;
    };
    using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;
    EXPECT_EQ(pairs(0), (Pairs{{20, 10}, {20, 10}}));
    EXPECT_EQ(pairs(1), (Pairs{{50, 10}}));
    EXPECT_EQ(crate.added_items.size(), 2u + 1u + 5u);
    // Its pickup box lies in the player's box table around the crate: the
    // run-time box rule's, at least 2.5 each way across and 4 up and down
    // however small the pack's model (1 across and 1 high here).
    ASSERT_TRUE(crate.box);
    EXPECT_EQ(backpack_field_u32(crate.object, bf::kBox), 0xC0000000u | *crate.box);
    EXPECT_EQ(crate.box_bounds->at(0), (BackpackPoint{2.5f, 3.5f, -4.0f, 1.0f}));
    EXPECT_EQ(crate.box_bounds->at(1), (BackpackPoint{7.5f, 8.5f, 4.0f, 1.0f}));
    const auto& boxes = v.l.world.actor(0).active_hotboxes();
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), *crate.box), boxes.end());
    EXPECT_EQ(v.services.categories, (std::vector<std::uint32_t>{244}));
    EXPECT_EQ(v.s.backpack_addresses(), (std::vector<std::uint32_t>{0xB0000000}));

    // Zones and scripts hide and show it by object ID.
    EXPECT_TRUE(v.s.set_crate_present(0x120034, false));
    EXPECT_EQ(backpack_field_u8(v.s.backpacks()[0].object, bf::kShown), 0);
    EXPECT_FALSE(v.s.set_crate_present(0x999, true));

    // Version 56: refused once it holds a weapon, built without.
    EXPECT_EQ(error_of([&] { v.s.construct_crates({crate_record(56)}, {}); }),
              "Backpack object: 00257f30 below version 0x39 passes the caller's stale $fp as the "
              "slot flag to 00255af0");
    BackpackInvRecord empty = crate_record(56);
    for (BackpackInvItem& item : empty.items) item.weapon = -1;
    EXPECT_NO_THROW(v.s.construct_crates({empty}, {}));

    Linked bare;
    EXPECT_EQ(error_of([&] { bare.session->construct_crates({crate_record()}, {}); }),
              "Combat play: 001c2a10: the INV: crates need CombatPlayConfig::backpack_world");
}

// Twelve evictable backpacks leave the next one alone; thirteen start the
// oldest's three-second timer, which destroys it once it passes 3.0 s.
TEST(CombatPlayBackpacks, EvictionTimerAndRelease) {
    Level v;
    for (int i = 0; i < 13; ++i) {
        const std::uint64_t key = v.s.make_backpack(1, false);
        const std::uint64_t n = key - 0xB0000000u;
        v.s.run_backpack(n, [](WeaponBackpackOps& ops) { ops.add(kRifle, 5, 5, 0); });
        v.s.backpack_timer_stage(0.25f);  // later backpacks are younger
        if (i == 11) {
            const std::uint64_t twelfth_plus = v.s.make_backpack(1, false);
            v.s.run_backpack(twelfth_plus - 0xB0000000u,
                             [](WeaponBackpackOps& ops) { ops.add(kRifle, 5, 5, 0); });
            EXPECT_EQ(backpack_field_f32(v.s.backpacks()[0].object, bf::kTimer), -1.0f);
            break;
        }
    }
    ASSERT_EQ(v.s.backpack_addresses().size(), 13u);
    EXPECT_EQ(backpack_field_u32(v.s.backpacks()[0].object, bf::kEviction), 2u);
    const std::uint64_t oldest_box = *v.s.backpacks()[0].box;

    v.s.make_backpack(1, false);  // the fourteenth: thirteen lie around
    const CombatBackpack& oldest = v.s.backpacks()[0];
    EXPECT_EQ(backpack_field_f32(oldest.object, bf::kTimer), 0.0f);
    EXPECT_EQ(backpack_field_u8(oldest.object, bf::kInUse), 1);
    EXPECT_EQ(backpack_field_u32(oldest.object, bf::kBox), 0u);
    EXPECT_FALSE(oldest.box);
    EXPECT_EQ(oldest.active, 0);
    const auto& boxes = v.l.world.actor(0).active_hotboxes();
    EXPECT_EQ(std::find(boxes.begin(), boxes.end(), oldest_box), boxes.end());
    for (std::size_t n = 1; n < 14; ++n)
        EXPECT_EQ(backpack_field_f32(v.s.backpacks()[n].object, bf::kTimer), -1.0f) << n;

    // Three seconds keep it; the next step past 3.0 destroys it.
    for (int k = 0; k < 3; ++k) v.s.backpack_timer_stage(1.0f);
    EXPECT_EQ(v.s.backpacks()[0].destroyed, 0);
    EXPECT_EQ(backpack_field_f32(v.s.backpacks()[0].object, bf::kTimer), 3.0f);
    v.s.backpack_timer_stage(1.0f);
    EXPECT_EQ(v.s.backpacks()[0].destroyed, 1);
    EXPECT_EQ(v.s.backpack_addresses().size(), 13u);
    EXPECT_EQ(
        std::count(v.s.backpack_addresses().begin(), v.s.backpack_addresses().end(), 0xB0000000u),
        0);
    // The deferred release deletes the record; its number stays.
    ASSERT_FALSE(v.services.releases.empty());
    EXPECT_EQ(v.services.releases.back().first, 0xB0000000u);
    v.services.releases.back().second();
    EXPECT_EQ(v.s.backpacks()[0].deleted, 1);
    EXPECT_EQ(backpack_field_u32(v.s.backpacks()[0].object, bf::kSignature), 0u);
    EXPECT_EQ(backpack_field_u32(v.s.backpacks()[0].object, bf::kObjectId), 0xF0FFFFF0u);
    EXPECT_FALSE(v.s.live_backpack_of_object(0x1000001));
}

// The eviction's choice among lying backpacks, one case per row: which
// backpack (if any) starts its removal timer when another is built.
TEST(CombatPlayBackpacks, EvictionChoosesTheOldestThatMayGo) {
    struct Case {
        const char* name;
        bool owner_pickupable;
        bool owner_disguised;
        bool same_frame;
        std::optional<std::uint64_t> evicted;
    };
    const Case cases[] = {
        {"the oldest of thirteen", false, false, false, 0},
        {"equal creation times: the first listed", false, false, true, 0},
        {"owner still pickupable: none counts", true, false, false, std::nullopt},
        {"owner still disguised: none counts", false, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Level v;
        for (int i = 0; i < 13; ++i) {
            v.s.run_backpack(v.s.make_backpack(1, false) - 0xB0000000u,
                             [](WeaponBackpackOps& ops) { ops.add(kRifle, 5, 5, 0); });
            if (!c.same_frame) v.s.backpack_timer_stage(0.25f);
        }
        if (c.owner_pickupable) v.l.world.actor(1).set_pickupable(1);
        if (c.owner_disguised) v.l.world.actor(1).set_has_disguise(1);
        v.s.make_backpack(1, false);
        for (std::uint64_t n = 0; n < 14; ++n)
            EXPECT_EQ(backpack_field_f32(v.s.backpacks()[n].object, bf::kTimer),
                      c.evicted == n ? 0.0f : -1.0f)
                << n;
    }
}

// Restoring with nothing listed still reports, with both counts 0.
TEST(CombatPlayBackpacks, ResetWithNothingToKeep) {
    Level v;
    EXPECT_TRUE(v.s.crate_snapshot().empty());
    ASSERT_TRUE(v.s.restore_after_reset());
    CombatPlayFrameInput in;
    in.dt = 0.1f;
    v.s.begin_frame(in);
    EXPECT_EQ(v.s.end_frame().lines.back(),
              "002570c0: 0 backpacks kept, 0 crate records restored");
}

// The session is the actor world's combat host from its construction: the
// world's four questions about a body's backpack reach it.
TEST(CombatPlayBackpacks, TheSessionIsTheActorWorldsCombatHost) {
    Level v;
    tovik::EmptyHostSlots empty;
    v.l.world.list_empty_hooks(empty);
    for (const tovik::EmptyHostSlot& slot : empty)
        EXPECT_NE(slot.owner, "ActorWorld combat host") << slot.slot << " (" << slot.routine << ")";
}

// A body backpack through the NPC's combat link; the player's drop onto a
// lift rides it; a level reset keeps the crates and restores their contents.
TEST(CombatPlayBackpacks, BodyBackpackLiftAndLevelReset) {
    Level v;
    v.s.construct_crates({crate_record()}, {});
    EXPECT_EQ(v.s.crate_snapshot().size(), 1u);
    v.l.link_all();
    NpcCombatLink& link = v.l.npcs[0]->combat_link;
    EXPECT_FALSE(link.existing_backpack());
    const std::uint64_t key = link.create_backpack();
    EXPECT_EQ(key, 0xB0000001u);
    EXPECT_EQ(link.existing_backpack(), key);
    link.backpack_add_weapon(key, kRifle, 12, 3);
    link.backpack_add_armor(key, 40, 100);
    link.backpack_add_armor(key, 70, 120);
    const CombatBackpack& body = v.s.backpacks()[1];
    EXPECT_EQ(body.added_items, (std::vector<BackpackAddedItem>{{kRifle, 12, 3}}));
    EXPECT_EQ(body.added_armour, (std::pair<std::int32_t, std::int32_t>{40, 100}));
    EXPECT_EQ(backpack_field_u32(body.object, bf::kOwner), 0xA0000001u);
    EXPECT_EQ(backpack_field_u32(body.object, bf::kRegionRoot), 7u);
    EXPECT_TRUE(body.box);
    const std::vector<std::uint8_t> packed = v.s.packed_contents(1);
    EXPECT_EQ(packed[0], 3);
    EXPECT_EQ(packed[1], 2);  // two armour pushes, the first pair kept

    // Dropped onto a lift: it rides along.
    v.services.below = BackpackLosHit{0x51F7, 3, 0x77};
    const std::uint64_t dropped = v.s.make_backpack(0, false);
    ASSERT_EQ(v.services.riders.size(), 1u);
    EXPECT_EQ(v.services.riders[0][0], 0x77u);
    EXPECT_EQ(v.services.riders[0][1], dropped);

    // Empty the crate, then reset the level.
    v.s.run_backpack(0, [](WeaponBackpackOps& ops) {
        ops.take(kRifle, 1000);
        ops.has_or_remove_one(kRifle, false);
        ops.has_or_remove_one(kRifle, false);
    });
    EXPECT_EQ(v.totals(0, kRifle), (BackpackTotals{-1, -1, -1}));
    ASSERT_TRUE(v.s.restore_after_reset());
    EXPECT_EQ(v.totals(0, kRifle), (BackpackTotals{20, 10, 60}));
    EXPECT_EQ(v.s.backpack_addresses(), (std::vector<std::uint32_t>{0xB0000000}));
    EXPECT_EQ(v.s.backpacks()[1].destroyed, 1);
    EXPECT_EQ(v.s.backpacks()[2].destroyed, 1);
    EXPECT_FALSE(link.existing_backpack());  // the owner map forgot the body's backpack
    CombatPlayFrameInput in;
    in.dt = 0.1f;
    v.s.begin_frame(in);
    const std::vector<std::string> lines = v.s.end_frame().lines;
    EXPECT_EQ(lines.back(), "002570c0: 1 backpacks kept, 1 crate records restored");
}

// A pack lying a hair off the floor (a body's fall leaves its root an ulp
// above or below it) is reached by a player standing on the floor beside
// it, and by one on a step half a unit up: the box reaches down and up
// about the pack, not from the pack's own height, whose face the box's
// exact test would otherwise put between the pack and the player's feet.
TEST(CombatPlayCrates, APackAHairOffTheFloorIsReachedFromTheFloor) {
    for (const float z : {1.1920929e-7f, -1.1920929e-7f, 0.0f}) {
        Level v;
        BackpackInvRecord record = crate_record();
        record.position = {5.0f, 6.0f, z};
        ASSERT_EQ(v.s.construct_crates({record}, {}), (std::vector<std::uint64_t>{0}));
        const CombatBackpack& crate = v.s.backpacks()[0];
        ASSERT_TRUE(crate.box) << z;
        const Hotbox& box = v.l.world.actor(0).hotboxes().boxes.at(*crate.box);
        for (const HotboxPoint& feet : {HotboxPoint{5.0f, 6.0f, 0.0f, 1.0f}, HotboxPoint{6.5f, 7.0f, 0.0f, 1.0f},
                                        HotboxPoint{4.0f, 6.0f, 0.5f, 1.0f}})
            EXPECT_TRUE(box.contains(feet)) << z << " " << feet[0] << " " << feet[1] << " " << feet[2];
        EXPECT_FALSE(box.contains(HotboxPoint{8.0f, 6.0f, 0.0f, 1.0f})) << z;
    }
}

// A lift carries its rider; the owner hooks take the box away and put the
// backpack down at its owner again.
TEST(CombatPlayBackpacks, LiftsAndOwnerHooks) {
    Level v;
    const std::uint32_t address = static_cast<std::uint32_t>(v.s.make_backpack(1, false));
    v.s.run_backpack(0, [](WeaponBackpackOps& ops) { ops.add(kRifle, 5, 5, 0); });
    const CombatBackpack& r = v.s.backpacks()[0];
    const float x = backpack_transform_f32(r.transform, 64);
    CombatMatrix by{};
    by[3] = {1.0f, 2.0f, 3.0f, 0.0f};
    v.s.carry_backpack(address, false, by);
    EXPECT_EQ(backpack_transform_f32(r.transform, 64), x + 1.0f);
    EXPECT_EQ(r.box_bounds->at(0)[2], backpack_transform_f32(r.transform, 72) - 4.0f);
    by[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    v.s.carry_backpack(address, true, by);
    EXPECT_EQ(backpack_transform_f32(r.transform, 76), 2.0f);
    const std::uint32_t id = backpack_field_u32(r.object, bf::kObjectId);
    EXPECT_TRUE(v.s.lift_rider_valid(address, id));
    EXPECT_FALSE(v.s.lift_rider_valid(address, id + 1));
    EXPECT_EQ(v.s.backpack_owner_view(0)->identity, 101u);

    v.s.remove_backpack_box(0);
    EXPECT_FALSE(v.s.backpacks()[0].box);
    EXPECT_EQ(v.s.backpacks()[0].active, 0);
    v.s.drop_backpack_at_owner(0);
    EXPECT_TRUE(v.s.backpacks()[0].box);
    EXPECT_EQ(backpack_transform_f32(v.s.backpacks()[0].transform, 64),
              v.l.world.actor(1).root_matrix().position[0]);
    EXPECT_EQ(error_of([&] { v.s.carry_backpack(0xB0000009, false, by); }),
              "Combat play: not a backpack address of the session");
}

TEST(CombatPlayBackpacks, DataOnlyAndNoBackpacks) {
    Linked data(1, [](CombatPlayConfig& c) { c.backpacks_not_simulated = true; });
    data.link_all();
    NpcCombatLink& link = data.npcs[0]->combat_link;
    const std::uint64_t key = link.create_backpack();
    EXPECT_EQ(key, 0xB0000000u);
    link.backpack_add_weapon(key, kRifle, 3, 4);
    const CombatBackpack& record = data.session->backpacks()[0];
    EXPECT_EQ(record.address, 0u);
    EXPECT_FALSE(record.box);
    ASSERT_FALSE(record.backpack_events.empty());
    EXPECT_EQ(record.backpack_events.back().kind, 4u);  // boxes are not simulated
    EXPECT_TRUE(data.session->backpack_addresses().empty());
    EXPECT_FALSE(data.session->restore_after_reset());
    EXPECT_TRUE(data.session->crate_snapshot().empty());
    EXPECT_EQ(error_of([&] { data.session->make_backpack(1, true); }),
              "Combat play: 00257640: the object ID allocator 0040c240 is not supplied");
}

}  // namespace combat_play_backpacks_test
