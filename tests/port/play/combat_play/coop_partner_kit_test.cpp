/*
 * Feeds small hand-made weapon tables, inventories and backpack reads to the partner kit functions
 * and compares the results, message texts included. Kit supplies the weapon records, Agent turns
 * an inventory into the view that the pickup choice reads, and offer builds the backpack side. The
 * pickup tests look at one decision at a time, the loadout tests at picking and holding weapons,
 * and the trip test carries one trip state through choosing, starting, arriving and ending. In
 * that last test the order of calls matters, since the later steps work on the blocks and the
 * target left by the earlier ones.
 */
#include "coop_partner_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "error_text.h"
#include "weapon_records_fixture.h"

namespace coop_partner_kit_test {

using tovik::PartnerAgentView;
using tovik::PartnerBackpackEntry;
using tovik::PartnerBackpackRead;
using tovik::PartnerPickupChoice;
using tovik::WeaponInventory;
using tovik::test::error_of;
namespace wf = tovik::weapon_field;

// Items: 1 hip pistol (40), 2 hip smg (40), 3 back rifle (70), 4 back
// grenade launcher (explosive), 5 melee knife (25), 6 hip gun (60),
// 7 back shotgun (70), 8 melee baton (15), 9 grenade.
struct Kit {
    tovik::test::WeaponRecords records{10};

    // Clips, rate and a reach of 100 are the same for each gun made here, so a test that wants
    // reach to matter must change it itself. The damage is what the texts print as the rating, as
    // in "6 magnum rated 60".
    void gun(std::int32_t id, std::uint8_t cls, std::int32_t damage, const std::string& name,
             std::int32_t clip = 15, std::int32_t word96 = 15) {
        records.u8(id, wf::kClass, cls).u8(id, wf::kItemKind, 1).i32(id, wf::kDamageMid, damage);
        records.i32(id, wf::kClip, clip).i32(id, 96, word96).text(id, wf::kDisplayKey, name, 32);
        records.i32(id, wf::kClips, 3).i32(id, wf::kRangeNear, 100).i32(id, wf::kRangeMid, 100);
        records.i32(id, wf::kRangeFar, 100).i32(id, wf::kDamageNear, damage);
        records.f32(id, wf::kRate, 1.0f);
    }
    // No clip, rate or reach is written, so the damage alone ranks a melee weapon: the knife
    // prints as rating 25, score 0.
    void melee(std::int32_t id, std::int32_t damage, const std::string& name) {
        records.u8(id, wf::kClass, 9).u8(id, 240, 3).i32(id, wf::kDamageMid, damage);
        records.text(id, wf::kDisplayKey, name, 32);
    }
    Kit() {
        gun(1, 3, 40, "pistol");
        gun(2, 3, 40, "smg");
        gun(3, 2, 70, "rifle");
        gun(4, 2, 90, "launcher");
        // The radius is what sets the launcher apart. Its 90 x 15 would beat the rifle's 70 x 15,
        // yet the full loadout below expects the rifle on the back.
        records.f32(4, wf::kExplosionRadius, 3.0f);
        melee(5, 25, "knife");
        gun(6, 3, 60, "magnum");
        // Same damage as the rifle, so the pickup choice sees a tie at 70, but with 8 rounds
        // instead of 15 the automatic selection ranks it lower, 560 against 1050.
        gun(7, 2, 70, "shotgun", 8, 8);
        melee(8, 15, "baton");
        records.u8(9, wf::kClass, 8).u8(9, wf::kItemKind, 5).text(9, wf::kDisplayKey, "frag", 32);
    }
    const tovik::WeaponDatabase& db() const { return records.database; }
};

struct Agent {
    WeaponInventory inventory;
    std::int32_t armour = 0;
    // One limit for whichever item is asked about, counting loaded and reserve together: a magnum
    // with 10 and 20 is at 30 of 60, and one with 30 and 30 is full.
    std::int32_t capacity = 60;
    void hold(std::uint32_t slot, std::int32_t item, std::int32_t loaded, std::int32_t reserve) {
        inventory.slots[slot].weapon_id = item;
        inventory.slots[slot].loaded = loaded;
        inventory.slots[slot].reserve = reserve;
    }
    // The view points into this Agent and its callback captures this, so the Agent must outlive
    // the view and stay at its address. The armour is copied, so set it before calling view().
    PartnerAgentView view() const {
        return {&inventory, armour, 100, [this](std::int32_t) { return capacity; }};
    }
};

PartnerBackpackRead offer(std::vector<PartnerBackpackEntry> entries, bool take_all,
                          std::int32_t armour = 0) {
    PartnerBackpackRead read;
    read.entries = std::move(entries);
    read.take_all = take_all ? 1 : 0;
    read.armour = armour;
    return read;
}

TEST(PartnerPickupChoice, OutcomesAndTheirTexts) {
    const Kit kit;
    struct Slot {
        std::int32_t item, loaded, reserve;
    };
    struct Case {
        std::string name;
        PartnerBackpackRead offer;
        std::int32_t partner_armour;
        // Weighed against the armour on offer: 50 is left for a player at 30, while a player at 60
        // does not need it and the partner at 20 may go.
        std::int32_t player_armour;
        Slot partner_hip;  // slot 0
        // Decides the priority on rounds: a player with 5 and 5 for the pistol is short of 60, so
        // the rounds stay, even when the partner's own slot is empty and the gun would fill it.
        Slot player_hip;
        // Written as kind, item, score and text. Kind 0 leaves the backpack, 1 goes for what
        // walking over it gives, and 2 picks one item; the item is -1 except for kind 2. A magnum
        // of 60 over a pistol of 40 is therefore {2, 6, 20, ...}.
        PartnerPickupChoice expected;
    };
    const Slot pistol{1, 10, 0};
    const Slot nothing{-1, 0, 0};
    // The offer also holds a rifle for an empty slot and armour 80, so the expected refusal shows
    // that the stolen flag is decided before either of them.
    PartnerBackpackRead stolen = offer({{3, 30, 1}}, true, 80);
    stolen.stolen = 1;
    // An entry is an item, its rounds and a mark for what the walk-over takes: {5, 0, 1} beside a
    // chosen rifle comes out as "the walk-over also: 5 knife". The tie row lists the shotgun
    // before the rifle, so taking the first entry would fail it; the lower ID has to win.
    const std::vector<Case> cases = {
        {"stolen weapons come first, armour or not", stolen, 0, 0, pistol, nothing,
         {0, -1, 0, "the player's stolen weapons (StealPlayerWeapons +2f3)"}},
        {"an explosive for an empty slot stops the walk-over",
         offer({{3, 0, 0}, {4, 5, 1}}, true), 0, 0, pistol, nothing,
         {0, -1, 0, "the walk-over would hand the partner 4 launcher"}},
        {"rounds of the held gun without take-all", offer({{6, 20, 0}}, false), 0, 0,
         {6, 10, 20}, nothing,
         {2, 6, 1, "rounds for 6 magnum (30 of 60) (the menu's Cross 00251920)"}},
        {"the same rounds with take-all go through the walk-over", offer({{6, 20, 1}}, true), 0, 0,
         {6, 10, 20}, nothing, {1, -1, 1, "rounds for 6 magnum (30 of 60)"}},
        {"a full gun takes no rounds", offer({{6, 20, 0}}, false), 0, 0, {6, 30, 30}, nothing,
         {0, -1, 0, "nothing better for the partner in the crate"}},
        {"equal scores go to the lower item", offer({{7, 0, 0}, {3, 0, 0}}, false), 0, 0, pistol,
         nothing, {2, 3, 70, "3 rifle for its empty slot 2 (the menu's Cross 00251920)"}},
        {"an equal rating is refused", offer({{2, 0, 0}}, false), 0, 0, pistol, nothing,
         {0, -1, 0,
          "nothing better for the partner in the crate (2 smg rated 40 against its 1 pistol (40), "
          "00142b50)"}},
        {"an upgrade scores the difference", offer({{6, 0, 0}}, false), 0, 0, pistol, nothing,
         {2, 6, 20,
          "6 magnum rated 60 over its 1 pistol (40, 00142b50) (the menu's Cross 00251920)"}},
        {"armour the player lacks is left", offer({}, true, 50), 20, 30, pistol, nothing,
         {0, -1, 0, "armour 50 left for the player (30)"}},
        {"armour the player does not need goes to the walk-over", offer({}, true, 50), 20, 60,
         pistol, nothing, {1, -1, 1, "armour 50"}},
        {"armour without take-all is not looked at", offer({}, false, 50), 20, 30, pistol, nothing,
         {0, -1, 0, "nothing better for the partner in the crate"}},
        {"nothing in a take-all backpack", offer({}, true), 0, 0, pistol, nothing,
         {0, -1, 0, "nothing better for the partner"}},
        {"a melee weapon for an empty slot of a crate", offer({{5, 0, 0}}, false), 0, 0, pistol,
         nothing, {2, 5, 25, "5 knife for its empty slot 5 (the menu's Cross 00251920)"}},
        {"the player's priority on rounds", offer({{1, 20, 1}}, true), 0, 0, pistol, {1, 5, 5},
         {0, -1, 0, "the player needs the rounds of 1 pistol (the player has priority)"}},
        {"the player's rounds for an empty partner slot", offer({{1, 20, 1}}, true), 0, 0, nothing,
         {1, 5, 5}, {0, -1, 0, "the player needs the rounds of 1 pistol"}},
        {"the player's rounds keep a crate's gun", offer({{1, 20, 0}}, false), 0, 0, nothing,
         {1, 5, 5}, {0, -1, 0, "nothing better for the partner in the crate"}},
        {"a choice with a walk-over beside it", offer({{3, 0, 0}, {5, 0, 1}}, true), 0, 0, pistol,
         nothing,
         {2, 3, 70,
          "3 rifle for its empty slot 2 (the menu's Cross 00251920); the walk-over also: 5 knife "
          "into its empty slot 5"}},
    };
    for (const Case& c : cases) {
        Agent partner;
        partner.armour = c.partner_armour;
        // Only slot 0 is filled. The other slots keep their default state, which the rows
        // expecting "empty slot 2" or "empty slot 5" rely on.
        partner.hold(0, c.partner_hip.item, c.partner_hip.loaded, c.partner_hip.reserve);
        Agent player;
        player.armour = c.player_armour;
        player.hold(0, c.player_hip.item, c.player_hip.loaded, c.player_hip.reserve);
        const PartnerPickupChoice got =
            tovik::partner_pickup_choice(kit.db(), c.offer, partner.view(), player.view());
        EXPECT_EQ(got, c.expected) << c.name << ": " << got.text;
    }
}

TEST(PartnerPickupChoice, MeleeNeverReplacesAndViewsAreRequired) {
    const Kit kit;
    Agent partner;
    partner.hold(5, 8, 0, 0);  // a baton in the melee slot
    Agent player;
    // The knife rates 25 against the baton's 15, a gain that would replace a gun, yet a filled
    // melee slot is left as it is.
    const PartnerPickupChoice got =
        tovik::partner_pickup_choice(kit.db(), offer({{5, 0, 0}}, false), partner.view(),
                                     player.view());
    EXPECT_EQ(got.kind, PartnerPickupChoice::kLeave);
    EXPECT_EQ(got.text, "nothing better for the partner in the crate");

    PartnerAgentView blind = partner.view();
    // The inventory is still there and the offer is empty, so a missing capacity callback alone
    // must raise the error, even with no entry to weigh.
    blind.capacity = nullptr;
    EXPECT_EQ(error_of([&] {
                  tovik::partner_pickup_choice(kit.db(), offer({}, false), blind, player.view());
              }),
              "partner_pickup_choice: an agent view without its inventory or capacity");
}

TEST(PartnerLoadout, AutoSelectionTextAndGunOrder) {
    Kit kit;
    // Grenades and a melee weapon only: the melee weapon, in the hand.
    tovik::EquipmentLoadoutSelection only_melee = tovik::partner_auto_selection(kit.db(), {9, 8, 5});
    // The items stand in the order back, hip, leg, grenade, melee, with -1 for none. The frag was
    // on the list but is not placed.
    EXPECT_EQ(only_melee.items, (std::array<std::int32_t, 5>{-1, -1, -1, -1, 5}));
    // The hand is a class number, not an index into items: 9 for melee here, 2 for the back gun
    // further down, 0 for empty hands. selection_hand_item turns it back into an item ID.
    EXPECT_EQ(only_melee.hand, 9);
    EXPECT_EQ(tovik::loadout_selection_text(kit.db(), only_melee),
              "back none, hip none, leg none, grenade none, melee 5 knife (rating 25, score 0); "
              "hand 5");
    EXPECT_EQ(tovik::selection_hand_item(only_melee), 5);
    EXPECT_EQ(tovik::selection_items(only_melee), (std::vector<std::int32_t>{5}));

    // Two hip guns alike in score and damage: the lower ID; the rifle
    // (70 x 15) outranks them and takes the hand; the shotgun (70 x 8) loses
    // the back point to it. IDs past the records and negative ones are skipped.
    const tovik::EquipmentLoadoutSelection full =
        tovik::partner_auto_selection(kit.db(), {2, 1, 7, 3, 4, -3, 44});
    EXPECT_EQ(full.items, (std::array<std::int32_t, 5>{3, 1, -1, -1, -1}));
    EXPECT_EQ(full.hand, 2);
    // Pistol and smg are equal in their numbers, so the ID decides. A gun is not better than
    // itself, which keeps the comparison a strict order.
    EXPECT_TRUE(tovik::partner_gun_better(kit.db(), 1, 2));
    EXPECT_FALSE(tovik::partner_gun_better(kit.db(), 1, 1));

    const tovik::EquipmentLoadoutSelection none = tovik::partner_auto_selection(kit.db(), {9});
    EXPECT_EQ(none.hand, 0);
    // Empty hands give no value at all, not the -1 that marks an empty place in items.
    EXPECT_EQ(tovik::selection_hand_item(none), std::nullopt);
}

TEST(PartnerLoadout, WeaponPreferenceAndEmptyGunSwitch) {
    Kit kit;
    // The rifle hits harder but reaches only 19; the pistol carries to 100.
    kit.records.i32(3, wf::kRangeFar, 19);
    Agent partner;
    partner.hold(0, 1, 10, 10);
    EXPECT_EQ(tovik::partner_weapon_preference(kit.db(), partner.inventory),
              (tovik::PartnerWeaponPreference{1, -1, 0.0f}));
    partner.hold(2, 3, 10, 10);
    // With two guns the harder hitter comes first, then the one that reaches farther, then a
    // distance; with one gun the second is -1 and the distance 0.
    EXPECT_EQ(tovik::partner_weapon_preference(kit.db(), partner.inventory),
              (tovik::PartnerWeaponPreference{3, 1, 25.0f}));
    partner.hold(2, -1, 0, 0);
    partner.hold(0, -1, 0, 0);
    EXPECT_EQ(tovik::partner_weapon_preference(kit.db(), partner.inventory),
              (tovik::PartnerWeaponPreference{-1, -1, 0.0f}));

    // The held slot-0 gun is empty although slot 1 has rounds: switch to the rifle.
    partner.hold(0, 1, 0, 0);
    partner.hold(1, 1, 5, 5);
    partner.hold(2, 3, 10, 10);
    partner.inventory.active_slot = 0;
    EXPECT_EQ(tovik::partner_empty_gun_switch(kit.db(), partner.inventory), 3);
    // A single loaded round with no reserve is enough to keep the gun in hand.
    partner.hold(0, 1, 1, 0);
    EXPECT_EQ(tovik::partner_empty_gun_switch(kit.db(), partner.inventory), std::nullopt);
}

// Candidates lie on the x axis and the test keeps both agents at the origin, so the size of x is
// the distance.
tovik::PartnerPickupCandidate candidate(std::uint64_t backpack, float x, std::uint8_t kind,
                                        std::int32_t score, std::int32_t item = 3) {
    tovik::PartnerPickupCandidate c;
    c.backpack = backpack;
    c.position = {x, 0.0f, 0.0f, 1.0f};
    c.choice.kind = kind;
    c.choice.score = score;
    c.choice.item = kind == 2 ? item : -1;
    return c;
}

TEST(PartnerPickupTrip, CandidatesCooldownAndApproach) {
    tovik::PartnerTripLimits limits;
    limits.partner_range = 20.0f;
    limits.player_range = 20.0f;
    limits.height_range = 2.0f;
    limits.arrive_radius = 1.0f;
    limits.cooldown = 300;
    const std::array<float, 4> origin{0.0f, 0.0f, 0.0f, 1.0f};
    tovik::PartnerPickupTrip trip;

    // The expected values are indexes into this list, not backpack numbers: index 2 is backpack 3.
    // Backpack 1 has score 900 but kind 1, and backpack 5 at 30 is beyond the range of 20.
    const std::vector<tovik::PartnerPickupCandidate> ranked = {
        candidate(1, 2.0f, 1, 900), candidate(2, 5.0f, 2, 1), candidate(3, 4.0f, 2, 1),
        candidate(4, -4.0f, 2, 1), candidate(5, 30.0f, 2, 50), candidate(6, 1.0f, 0, 0)};
    // Kind 2 over kind 1; equal scores: the nearer; equal distance: the first;
    // out of range and kind 0 never.
    EXPECT_EQ(tovik::choose_pickup_candidate(ranked, trip, limits, origin, origin, 0), 2u);

    trip.blocked.push_back({3, 500});
    trip.blocked.push_back({4, 500});
    // At 499 both backpacks at distance 4 are blocked, so backpack 2 at 5 wins. A block ends on
    // its own number: at 500 backpack 3 is open again.
    EXPECT_EQ(tovik::choose_pickup_candidate(ranked, trip, limits, origin, origin, 499), 1u);
    EXPECT_EQ(tovik::choose_pickup_candidate(ranked, trip, limits, origin, origin, 500), 2u);

    tovik::start_pickup_trip(trip, ranked[2], 600);
    EXPECT_TRUE(trip.active);
    EXPECT_EQ(trip.item, 3);
    EXPECT_EQ(trip.trips, 1);
    // Distance on the ground and height are judged apart. This point is about 0.71 away on the
    // ground and 1 up, which would be 1.22 in a straight line and miss the radius of 1. The next
    // one is directly above, but 2.5 exceeds the height range of 2.
    EXPECT_TRUE(tovik::pickup_trip_arrived(limits, trip.target, {4.5f, 0.5f, 1.0f, 1.0f}));
    EXPECT_FALSE(tovik::pickup_trip_arrived(limits, trip.target, {4.0f, 0.0f, 2.5f, 1.0f}));
    tovik::end_pickup_trip(trip, limits, 700);
    // Ending a trip that is no longer active must change nothing: the block stays at 700 + 300 =
    // 1000 and does not move to 1001.
    tovik::end_pickup_trip(trip, limits, 701);
    // The old entries for backpack 3 and the expired one for 4 go; one new entry.
    EXPECT_EQ(trip.blocked, (std::vector<tovik::PartnerTripBlock>{{3, 1000}}));
    EXPECT_FALSE(trip.active);
    EXPECT_EQ(trip.item, std::nullopt);
    EXPECT_EQ(trip.trips, 1);

    // The reference differs from the target in height too, yet the points keep the target's height
    // of 3; only the direction on the ground counts.
    const auto points = tovik::pickup_approach_points({1.0f, 1.0f, 3.0f, 1.0f},
                                                      {1.0f, 10.0f, 0.0f, 1.0f});
    // Stops the test on a wrong size, because index 39 is read below.
    ASSERT_EQ(points.size(), 40u);
    // The innermost ring's spot toward the reference (k = 2, straight up in y).
    EXPECT_NEAR(points[0][0], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(points[0][1], 1.7f);
    EXPECT_FLOAT_EQ(points[0][2], 3.0f);
    EXPECT_FLOAT_EQ(points[39][3], 1.0f);
    // The last of the outer ring is the spot away from the reference.
    EXPECT_FLOAT_EQ(points[39][1], 1.0f - 3.2f);
}

}  // namespace coop_partner_kit_test
