/*
 * Checks how accepting the equipment screen moves weapons between attach points, by running it on
 * a small weapon database and looking at the inventory slots, the equipped models and the events.
 * The accept call changes the inventory and emits events, and replaying those events keeps the
 * array of equipped models in step. One test follows a single player's choices through several
 * accepts in a row, another feeds hand-written events to the replay alone, and the last covers
 * refused input.
 */
#include "equipment_accept.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "error_text.h"
#include "weapon_records_fixture.h"

namespace equipment_accept_test {

using namespace tovik;
using tovik::test::error_of;

// Items are model ids: 501 a pistol (class 3, slot 0, attach point 3), 502 a
// second pistol (class 4, slot 1, point 4), 503 a grenade belt (class 8,
// slot 4, point 8), 509 goggles that are not tracked (attach class 9).
struct Screen {
    test::WeaponRecords w{4};
    // The second number of an entry is its attach class, which decides whether the replay tracks
    // the item: 509 has class 9 and is left out.
    std::map<std::int32_t, AttachedModel> models{
        {501, {1, 3}}, {502, {2, 4}}, {503, {3, 7}}, {509, {3, 9}}};
    WeaponInventory inventory;
    EquippedModels equipped{};
    std::vector<WeaponInventoryEvent> events;
    // Captures `this`, so a Screen must not be copied or moved. An item missing from `models`
    // throws from at() instead of giving a blank model.
    AttachedModelLookup lookup = [this](std::int32_t item) { return models.at(item); };

    Screen() {
        WeaponInventoryHost host;
        std::vector<WeaponInventoryEvent> ignored;
        WeaponInventory::initialise(inventory, nullptr, false, w.database, host, ignored);
        w.u8(1, weapon_field::kClass, 3).i32(1, weapon_field::kModelHandle, 501);
        w.u8(2, weapon_field::kClass, 4).i32(2, weapon_field::kModelHandle, 502);
        w.u8(3, weapon_field::kClass, 8).i32(3, weapon_field::kModelHandle, 503);
        for (int id = 1; id <= 3; ++id)
            w.i32(id, weapon_field::kClip, 10).i32(id, weapon_field::kClips, 2);
    }
    // Runs on the same inventory and equipped array each time, so later calls start from what
    // earlier ones left. Events are appended, which is why a test clears them before a second
    // look.
    void accept(EquipmentModifyScreen screen) {
        const auto steps = accept_equipment_modify(inventory, w.database, WeaponInventoryHost{},
                                                   equipped, screen, lookup, events, false);
        EXPECT_EQ(steps, (std::array<EquipmentAcceptStep, 4>{
                             EquipmentAcceptStep::kHolster, EquipmentAcceptStep::kRemove,
                             EquipmentAcceptStep::kAdd, EquipmentAcceptStep::kDraw}));
    }
};

// Lays out the words as the replay reads them: kind, an unused 0, the point, the second point of a
// swap, and the model.
WeaponInventoryEvent event(std::uint32_t kind, std::uint32_t point, std::uint32_t point2,
                           std::uint32_t model) {
    WeaponInventoryEvent e;
    e.words = {kind, 0, point, point2, model};
    return e;
}

TEST(EquipmentAccept, TheHandsChoicesMoveToTheirPointsAndTheFirstIsDrawn) {
    Screen s;
    EquipmentModifyScreen screen;
    // The index into `choice` is the attach point: 0 and 1 are the hands, and hand_point 3 names
    // the point from which the pair is drawn.
    screen.choice[0] = 501;
    screen.choice[1] = 502;
    screen.choice[8] = 503;
    screen.hand_point = 3;
    s.accept(screen);
    EXPECT_EQ(s.inventory.slots[0].weapon_id, 1);
    EXPECT_EQ(s.inventory.slots[1].weapon_id, 2);
    EXPECT_EQ(s.inventory.slots[4].weapon_id, 3);
    EXPECT_EQ(s.inventory.active_slot, 0);
    // Put on at points 3, 4 and 8, then drawn: the pair swaps into the hands.
    EXPECT_EQ(s.equipped, (EquippedModels{501, 502, 0, 0, 0, 0, 0, 0, 503, 0}));
    std::vector<std::uint32_t> attached;
    for (const WeaponInventoryEvent& e : s.events)
        if (e.kind() == 3) attached.push_back(e.words[2]);
    EXPECT_EQ(attached, (std::vector<std::uint32_t>{3, 4, 8}));

    // The same choice again only holsters and draws the hand item again.
    s.events.clear();
    s.accept(screen);
    std::vector<std::uint32_t> kinds;
    for (const WeaponInventoryEvent& e : s.events) kinds.push_back(e.kind());
    // Kind 5 is a swap. Holstering moves the two hand items out and drawing moves them back, two
    // swaps each way, so the equipped array ends as it began.
    EXPECT_EQ(kinds, (std::vector<std::uint32_t>{5, 5, 5, 5}));
    EXPECT_EQ(s.equipped, (EquippedModels{501, 502, 0, 0, 0, 0, 0, 0, 503, 0}));

    // Taking the belt off clears its slot; hand point 0 draws nothing.
    screen.choice = {0, 0, 0, 501, 502, 0, 0, 0, 0, 0};
    screen.hand_point = 0;
    s.accept(screen);
    EXPECT_EQ(s.inventory.slots[4].weapon_id, -1);
    EXPECT_EQ(s.inventory.active_slot, kNoSlot);
    EXPECT_EQ(s.equipped, (EquippedModels{0, 0, 0, 501, 502, 0, 0, 0, 0, 0}));
}

TEST(EquipmentAccept, TheReplayTracksAttachDetachAndSwap) {
    Screen s;
    EquippedModels equipped{};
    const std::vector<WeaponInventoryEvent> events = {event(7, 0, 0, 0),   event(3, 2, 0, 501),
                                                      event(3, 5, 0, 509), event(3, 6, 0, 502),
                                                      event(5, 2, 6, 0),   event(4, 2, 0, 0)};
    // Starts at index 1, past the kind 7 event. 501 goes to point 2, 509 is ignored, 502 goes to
    // 6, the swap exchanges 2 and 6, and the detach empties 2, which leaves 501 at point 6.
    replay_equipment_events(equipped, events, 1, s.lookup);
    EXPECT_EQ(equipped, (EquippedModels{0, 0, 0, 0, 0, 0, 501, 0, 0, 0}));

    EXPECT_EQ(
        error_of([&] { replay_equipment_events(equipped, {event(4, 10, 0, 0)}, 0, s.lookup); }),
        "invalid array<T, N> subscript");
}

TEST(EquipmentAccept, RefusesTheMultiplayerPathAndAHandPointPastTheTable) {
    Screen s;
    EquipmentModifyScreen screen;
    // The last argument selects the multiplayer path, which is refused before the default screen
    // could matter.
    EXPECT_EQ(error_of([&] {
                  accept_equipment_modify(s.inventory, s.w.database, {}, s.equipped, screen,
                                          s.lookup, s.events, true);
              }),
              "Equipment accept: the multiplayer path (00414790 / 00418a80) is not hosted");
    // Ten points are numbered 0 to 9, so 10 is the smallest hand point that must be refused.
    screen.hand_point = 10;
    EXPECT_EQ(error_of([&] {
                  accept_equipment_modify(s.inventory, s.w.database, {}, s.equipped, screen,
                                          s.lookup, s.events, false);
              }),
              "Equipment accept: hand point +fc outside the attach table");
}

}  // namespace equipment_accept_test
