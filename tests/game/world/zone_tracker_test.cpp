/*
 * Checks the tracker that decides which terrain zone a position belongs to and which keys are
 * switched on there. Zones are loaded first, then keys are associated with them, then finalisation
 * closes the lists; updates work only after that, and associations only before. What one observer
 * currently sees lives in a separate view, which updates and forced keys both change and which
 * decides what gets reported. The last test covers the key table on its own.
 */
#include "zone_tracker.h"

#include <gtest/gtest.h>

#include <set>

#include "error_text.h"

namespace zone_tracker_test {

using tovik::PopulationTerrainZone;
using tovik::TerrainZones;
using tovik::ZoneAssociation;
using tovik::ZoneChange;
using tovik::ZoneForcedChange;
using tovik::ZonePopulation;
using tovik::ZoneTracker;
using tovik::ZoneTrackerHost;
using tovik::test::error_of;
using Keys = std::vector<std::uint32_t>;

constexpr std::uint32_t kA = 0x10001, kB = 0x10002, kC = 0x10003;
constexpr std::uint32_t kLamp = 0x50001, kGone = 0x50002, kFan = 0x50003;

// A (0..10 cube) and the larger B (8..30 along x) overlap; C lies far away.
ZonePopulation three_zones() {
    ZonePopulation p;
    p.terrain_keys = {kA, kB, kC};
    // The fan carries extra high bits here; loading strips them, and the visible lists hold plain
    // kFan.
    p.groups = {{kA, kB, kLamp, kGone}, {kA, kB, kLamp, kFan | 0x7F000000u}, {kC}};
    p.boxes = {{kA, 0, {0, 0, 0}, {10, 10, 10}},
               {kB, 1, {8, 0, 0}, {30, 10, 10}},
               {kC, 2, {100, 100, 100}, {110, 110, 110}}};
    return p;
}

ZoneTrackerHost alive_except(std::set<std::uint32_t> dead) {
    // The set is captured by value because the host outlives this function's parameter.
    return {[dead](std::uint32_t key) { return dead.count(key) == 0; }};
}

TEST(ZoneTracker, LoadFailures) {
    struct Case {
        const char* name;
        void (*change)(ZonePopulation&);
        const char* error;
    };
    // Each case breaks one thing in a fresh population, and the constructor has to throw. Keys are
    // printed in decimal: kB is 65538 and 0x10009 is 65545. With three groups, index 3 is the
    // first out of range.
    const Case cases[] = {
        {"duplicate", [](ZonePopulation& p) { p.terrain_keys.push_back(kB); },
         "Zone activation: duplicate terrain key 65538"},
        {"unknown key", [](ZonePopulation& p) { p.boxes[1].terrain_id = 0x10009; },
         "Zone activation: INL record for a key that is not a terrain: 65545"},
        {"group", [](ZonePopulation& p) { p.boxes[2].adjacency_index = 3; },
         "Zone activation: INL group index out of range"},
    };
    for (const auto& c : cases) {
        ZonePopulation p = three_zones();
        c.change(p);
        EXPECT_EQ(error_of([&] { ZoneTracker set(p, alive_except({})); }), c.error) << c.name;
    }
    EXPECT_EQ(error_of([] { ZoneTracker().view(); }),
              "Zone tracker without terrain (00224d80 returns null)");
    // Loaded but not finalised: a view can already be taken, while an update is refused.
    ZoneTracker unfinished;
    unfinished.load_zones({kA}, {{kA, kLamp}}, {{kA, 0, {0, 0, 0}, {1, 1, 1}}});
    tovik::ZoneView view = unfinished.view();
    EXPECT_EQ(error_of([&] {
                  unfinished.update(view, {0, 0, 0});
              }),
              "Zone tracker before 001740e0");
    // Only zone 0 exists here, so index 1 is unknown.
    EXPECT_EQ(error_of([&] { unfinished.associate(1, 5, false); }),
              "Zone activation: association with an unknown zone");
    EXPECT_EQ(error_of([&] { unfinished.finalize({}); }),
              "ZoneTrackerHost: the host has no object_exists service (console routine 001740e0).");
}

TEST(ZoneTracker, AssociationsAndFinalisation) {
    ZonePopulation p = three_zones();
    // A reference pair gives the high and low halves of a key, so {1, 3} is 0x10003, zone C.
    p.associations = {
        {0x60001, {{1, 1}}, true, {}},             // A and, through its group, B
        {0x60002, {{1, 3}, {300, 1}}, false, {}},  // only C; a non-key reference is skipped
        {0x60003, {}, true, tovik::ZonePoint{200, 105, 105}},  // nearest box: C
        {0x60004, {{1, 1}}, true, {}},
    };
    // This constructor loads, associates and finalises in one go, which is why the later associate
    // and finalize calls throw.
    ZoneTracker set(p, alive_except({kGone, 0x60004}));
    // A key the host reports as gone leaves a 0 in its place instead of being removed: the fourth
    // entry was kGone, the last 0x60004.
    EXPECT_EQ(set.zones()[0].visible, (Keys{kA, kB, kLamp, 0, 0x60001, 0}));
    EXPECT_EQ(set.zones()[1].visible, (Keys{kA, kB, kLamp, kFan, 0x60001, 0}));
    EXPECT_EQ(set.zones()[2].visible, (Keys{kC, 0x60002, 0x60003}));
    EXPECT_TRUE(set.zones()[0].members.empty());
    EXPECT_EQ(error_of([&] { set.associate(0, 9, false); }),
              "Zone activation: association after 001740e0");
    EXPECT_EQ(error_of([&] { set.finalize(alive_except({})); }),
              "Zone activation: 001740e0 run twice");

    // Through a link, a zone takes the key only when it already sees the link.
    ZoneTracker linked;
    linked.load_zones({kA, kB, kC}, {{kA}, {kB, kA}, {kC}},
                      {{kA, 0, {0, 0, 0}, {1, 1, 1}},
                       {kB, 1, {2, 2, 2}, {3, 3, 3}},
                       {kC, 2, {4, 4, 4}, {5, 5, 5}}});
    // Zone 0, the link, is A. B's group lists kA and so takes the key; C's does not.
    linked.associate(1, 0x70001, false, 0);
    linked.associate(2, 0x70001, false, 0);
    linked.finalize(alive_except({}));
    EXPECT_EQ(linked.zones()[1].visible, (Keys{kB, kA, 0x70001}));
    EXPECT_EQ(linked.zones()[2].visible, (Keys{kC}));
}

TEST(ZoneTracker, PicksTheLargerBoxOrTheNearest) {
    ZoneTracker set(three_zones(), alive_except({}));
    // B measures 22 x 10 x 10 against A's 10 x 10 x 10, so it wins even though A is the current
    // zone.
    EXPECT_EQ(set.zone_of(0, {9, 5, 5}), 1u);   // inside A and B: B is larger
    EXPECT_EQ(set.zone_of(-1, {9, 5, 5}), 0u);  // no current zone: the first containing box
    EXPECT_EQ(set.zone_of(0, {10, 5, 5}), 1u);  // on A's face still counts as inside
    EXPECT_EQ(set.zone_of(0, {60, 5, 5}), 1u);  // outside every box: B is nearer than C
    EXPECT_EQ(set.zone_of(0, {90, 100, 100}), 2u);
    // Nearer zones come first; keys that are not zones keep their order after.
    EXPECT_EQ(set.ordered_visible(1, {20, 5, 5}), (Keys{kB, kA, kLamp, kFan}));
    EXPECT_EQ(set.ordered_visible(0, {1, 5, 5}), (Keys{kA, kB, kLamp, kGone}));
}

TEST(ZoneTracker, UpdatesReportOnlyWhatChanges) {
    ZoneTracker set(three_zones(), alive_except({kGone}));
    tovik::ZoneView view = set.view();
    // The slot zeroed for kGone gives no report. The last field of a change is 1 in this first
    // update and 0 in the later one.
    EXPECT_EQ(set.update(view, {5, 5, 5}),
              (std::vector<ZoneChange>{{kA, 1, 1}, {kB, 1, 1}, {kLamp, 1, 1}}));
    EXPECT_TRUE(set.update(view, {6, 5, 5}).empty());
    // The repeated fan is reported once, and kA not at all because it is already active.
    EXPECT_EQ(ZoneTracker::set_forced(view, {kFan, kFan, kA}),
              (std::vector<ZoneForcedChange>{{kFan, 1}}));
    // Into B: the lamp is seen from both and is left alone; the forced fan
    // enters the active set without a report.
    EXPECT_TRUE(set.update(view, {20, 5, 5}).empty());
    EXPECT_EQ(view.current, 1);
    EXPECT_EQ(view.active, (Keys{kA, kB, kLamp, kFan}));
    // kA and the fan also leave the active set, but being forced they stay on and are not
    // reported. Keys switched off come before those switched on.
    EXPECT_EQ(set.update(view, {105, 105, 105}),
              (std::vector<ZoneChange>{{kB, 0, 0}, {kLamp, 0, 0}, {kC, 1, 0}}));
    EXPECT_EQ(view.active, (Keys{kC}));
    EXPECT_TRUE(ZoneTracker::is_active(view, kFan));
    EXPECT_FALSE(ZoneTracker::is_active(view, kLamp));
    // The new list replaces the old one. kA and the fan are now neither forced nor active, so they
    // go off; kC was already active and needs no report.
    EXPECT_EQ(ZoneTracker::set_forced(view, {kC}),
              (std::vector<ZoneForcedChange>{{kA, 0}, {kFan, 0}}));
}

TEST(TerrainZones, GrowsAndKeepsEveryKey) {
    TerrainZones table;
    for (std::uint32_t i = 0; i < 100; ++i) EXPECT_TRUE(table.insert(0x10000u + i * 7, i));
    // A repeated key is refused and keeps its first value: the loop below still finds 1 for it,
    // not 99.
    EXPECT_FALSE(table.insert(0x10000u + 7, 99));
    EXPECT_EQ(table.size(), 100u);
    // The table grows before it is full: 100 keys would fit in 128 slots, yet it ends with 256. A
    // change to the growth rule can alter this number.
    EXPECT_EQ(table.slot_count(), 256u);
    for (std::uint32_t i = 0; i < 100; ++i) EXPECT_EQ(table.find(0x10000u + i * 7), i);
    EXPECT_EQ(table.find(3), std::nullopt);
}

}  // namespace zone_tracker_test
