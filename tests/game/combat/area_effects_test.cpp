/*
 * Drives start_area, step_area, end_area and smoke_blocker_scan against a fake world and checks
 * what they report. A typical test builds a weapon record, starts an area, clears the start
 * events, then steps the area and inspects what was added. Results arrive by two routes: AreaEvent
 * entries in the caller's vector, and text lines the fake world logs for calls such as igniting or
 * blinding. Start and step events share one vector, so a test has to clear it between the two
 * calls when it checks positions or exact lists.
 */
#include "area_effects.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "error_text.h"

namespace area_effects_test {

using tovik::AreaActorView;
using tovik::AreaEvent;
using tovik::AreaObjectEntry;
using tovik::CombatPoint;
using tovik::ThrownArea;
using tovik::WeaponRecord;
using tovik::test::error_of;

// The logged strings print handles in decimal: 1048576 is the thrower, 1048577 is kA and 1048578
// is kB.
constexpr std::uint64_t kThrower = 0x100000, kA = 0x100001, kB = 0x100002;

// The record is addressed by byte offset, and its floats go in as bit patterns. Passing the float
// straight to the u32 setter would convert it instead, storing the integer 8 for 8.0.
WeaponRecord area_weapon(std::uint8_t kind, float radius, float lifetime, bool blocks = false) {
    WeaponRecord r;
    tovik::set_weapon_record_u8(r, 188, kind);
    tovik::set_weapon_record_u32(r, 200, std::bit_cast<std::uint32_t>(radius));
    tovik::set_weapon_record_u32(r, 208, std::bit_cast<std::uint32_t>(lifetime));
    tovik::set_weapon_record_u32(r, 220, blocks ? 1u : 0u);
    return r;
}

// An identity rotation with the position in row 3 gives an actor that faces +y, which the flash
// test depends on. The position is written twice, to the view and to the matrix, and the two must
// agree.
AreaActorView actor_at(float x, float y, float z) {
    AreaActorView v;
    v.controlled = 1;
    v.position = {x, y, z, 1};
    for (std::size_t i = 0; i < 4; ++i) v.root_matrix[i][i] = 1.0f;
    v.root_matrix[3] = {x, y, z, 1};
    v.light_level = 100;
    return v;
}

// Actors by handle, in insertion order; the thrower is a local player unless
// told otherwise. Sight is clear unless `walls` answers a hit.
class Actors final : public tovik::AreaWorld {
public:
    // A vector keeps insertion order, and the expected event and call lists depend on that order.
    std::vector<std::pair<std::uint64_t, AreaActorView>> actors;
    // Clearing the first entry makes the thrower an AI; clearing the third makes it a player
    // controlled on another machine.
    tovik::AreaControlState thrower_control{1, 1, 1};
    std::function<std::optional<CombatPoint>(const CombatPoint&, const CombatPoint&)> walls;
    std::vector<std::string> calls;

    // Returns a reference so that a test can flip flags between steps. The thrower is not stored
    // in `actors`, so asking for its handle throws; the overrides that can receive it test for
    // kThrower first.
    AreaActorView& view(std::uint64_t handle) {
        for (auto& [h, v] : actors)
            if (h == handle) return v;
        throw std::out_of_range("no such actor");
    }
    std::vector<AreaObjectEntry> objects() override {
        std::vector<AreaObjectEntry> list;
        for (const auto& [h, v] : actors) list.push_back({h, 1});
        // The thrower is listed like the others, so an area has to rule it out by distance.
        list.push_back({kThrower, 1});
        return list;
    }
    // Id 1 is the one live id here, matching the entries from objects() and the weak handle used
    // in begin().
    bool handle_alive(const AreaObjectEntry& entry) override { return entry.object_id == 1; }
    AreaActorView stealth_light(std::uint64_t handle) override {
        if (handle == kThrower) {
            // At x = 1000 the thrower is outside the largest radius used here, 10, so it adds no
            // events of its own.
            AreaActorView v = actor_at(1000, 0, 0);  // far away
            v.player_view = 1;
            return v;
        }
        return view(handle);
    }
    tovik::AreaControlState control_state(std::uint64_t handle) override {
        if (handle == kThrower) return thrower_control;
        // The first entry stays 0 even when a test makes the victim a player; that is done through
        // player_view in the actor's view.
        return {0, 1, view(handle).controlled};
    }
    CombatPoint gas_node_position(std::uint64_t handle, std::uint32_t) override {
        CombatPoint p = view(handle).position;
        // The node sits 1.5 above the actor's position, so a sight probe from the origin to an
        // actor at (1, 0, 0) has the delta (1, 0, 1.5).
        p[2] += 1.5f;
        return p;
    }
    std::optional<CombatPoint> line_of_sight(const CombatPoint& from,
                                             const CombatPoint& delta) override {
        // An empty function converts to false, so sight is clear until a test assigns `walls`, and
        // assigning nullptr clears it again.
        return walls ? walls(from, delta) : std::nullopt;
    }
    void ignite_actor(std::uint64_t handle, std::uint64_t source) override {
        calls.push_back("ignite " + std::to_string(handle) + " by " + std::to_string(source));
    }
    float set_flash_exposure(std::uint64_t handle, float exposure) override {
        calls.push_back("flash " + std::to_string(handle) + " " + std::to_string(exposure));
        return exposure;
    }
    void blind(std::uint64_t handle, float blinding) override {
        calls.push_back("blind " + std::to_string(handle) + " " + std::to_string(blinding));
    }
    // Logged as kind/flags and then the amount. std::to_string promotes the two bytes to int, so
    // they print as numbers, not characters.
    void queue_effect(std::uint64_t handle, std::uint64_t source, std::uint8_t kind,
                      std::uint8_t flags, float amount) override {
        calls.push_back("effect " + std::to_string(handle) + " by " + std::to_string(source) +
                        " " + std::to_string(kind) + "/" + std::to_string(flags) + " " +
                        std::to_string(amount));
    }
    void mark_gassed(std::uint64_t handle) override {
        calls.push_back("cloud6 " + std::to_string(handle));
    }
};

// Reduces events to their kinds in order, so one comparison checks both which events came and
// their sequence.
std::vector<std::uint32_t> kinds_of(const std::vector<AreaEvent>& events) {
    std::vector<std::uint32_t> kinds;
    for (const AreaEvent& e : events) kinds.push_back(e.kind);
    return kinds;
}

std::vector<AreaEvent> of_kind(const std::vector<AreaEvent>& events, std::uint32_t kind) {
    std::vector<AreaEvent> out;
    for (const AreaEvent& e : events)
        if (e.kind == kind) out.push_back(e);
    return out;
}

// Starts area 9 at the origin for weapon 42, thrown by kThrower. Start events go into `events`
// too, so callers that look at a step clear them first.
ThrownArea begin(Actors& world, const WeaponRecord& record, bool full_size,
                 std::vector<AreaEvent>& events) {
    return tovik::start_area(9, tovik::ObjectWeakHandle{kThrower, 1}, {0, 0, 0, 1}, record, 42,
                             full_size, world, events);
}

// A sight-blocking cloud probes four directions in the order +y, -y, +x, -x, a radius long each,
// and stores where each probe ends.
TEST(AreaEffects, CloudExtentsStopShortOfWalls) {
    Actors world;
    // A wall 5 units along +x.
    world.walls = [](const CombatPoint& from, const CombatPoint& delta) -> std::optional<CombatPoint> {
        // The wall answers just the probe with a positive x delta; the other three run their full
        // 8 units.
        if (delta[0] > 0) return CombatPoint{from[0] + 5.0f, from[1], from[2], 1};
        return std::nullopt;
    };
    std::vector<AreaEvent> events;
    const ThrownArea area = tovik::start_area(3, std::nullopt, {10, 20, 1, 1},
                                              area_weapon(5, 8.0f, 10.0f, true), 7, false, world,
                                              events);
    // An area without a thrower gets handle 0 with id -1, not a default id that could match an
    // object.
    EXPECT_EQ(area.source, (tovik::ObjectWeakHandle{0, -1}));
    EXPECT_TRUE(area.blocks_sight);
    EXPECT_EQ(kinds_of(events), (std::vector<std::uint32_t>{1, 1, 1, 1}));
    EXPECT_EQ(events[0].delta, (CombatPoint{0, 8, 0, 0}));
    EXPECT_EQ(events[3].delta, (CombatPoint{-8, 0, 0, 0}));
    // No hit, so the extent is centre plus delta: 20 + 8 = 28 in y.
    EXPECT_EQ(area.extents[0], (CombatPoint{10, 28, 1, 1}));
    EXPECT_EQ(area.extents[1], (CombatPoint{10, 12, 1, 1}));
    // The hit is at x = 15, 5 from the centre, and 10 + 0.9 x 5 = 14.5.
    EXPECT_EQ(area.extents[2], (CombatPoint{14.5f, 20, 1, 1}));  // nine tenths of the way
    EXPECT_EQ(area.extents[3], (CombatPoint{2, 20, 1, 1}));

    events.clear();
    const ThrownArea flash = begin(world, area_weapon(3, 8.0f, 1.0f), true, events);
    // This record does not block sight, so starting it makes no extent probes and leaves the
    // single kind 0 event.
    EXPECT_EQ(kinds_of(events), (std::vector<std::uint32_t>{0}));
    EXPECT_FALSE(flash.blocks_sight);
}

// Both actors stand 5 from the centre of a radius 10 flash, so they get the same exposure; facing
// decides which one is also blinded.
TEST(AreaEffects, AFlashActsInOneStepThenEnds) {
    Actors world;
    world.actors.push_back({kA, actor_at(0, 5, 0)});  // facing +y, away from the centre
    AreaActorView facing = actor_at(0, -5, 0);      // facing +y, towards the centre
    world.actors.push_back({kB, facing});
    std::vector<AreaEvent> events;
    ThrownArea area = begin(world, area_weapon(3, 10.0f, 3.0f), true, events);
    events.clear();
    tovik::step_area(area, 0.1f, area_weapon(3, 10.0f, 3.0f), world, events);
    // c = (100 - 25) / 100 = 0.75: exposure 45; blinding 1.5 in full light.
    EXPECT_EQ(kinds_of(events), (std::vector<std::uint32_t>{4, 4, 5, 9, 10}));
    EXPECT_EQ(events[0].amount, 45.0f);
    // kB looks towards the centre; kA has its back to it and gets exposure without blinding.
    EXPECT_EQ(events[2].actor, kB);
    EXPECT_EQ(events[2].amount, 1.5f);
    EXPECT_EQ(events[4].amount, 0.1f);
    EXPECT_TRUE(area.ended);
    // The age is the full lifetime of 3 plus the step of 0.1, although one short step was made.
    EXPECT_FLOAT_EQ(area.age, 3.1f);
    events.clear();
    tovik::step_area(area, 0.1f, area_weapon(3, 10.0f, 3.0f), world, events);
    EXPECT_EQ(of_kind(events, 9).size(), 0u);  // ends once
    // end_area returns false for an area that has already ended, so it can be called again without
    // a second end event.
    EXPECT_FALSE(tovik::end_area(area, events));

    // In the dark a bright-eyed actor: 0.75 x 2 x 3 = 4.5, less 100 x 4.5 / 200.
    world.view(kB).bright_eyed = 1;
    world.view(kB).light_level = 0;
    // Removes kA, leaving kB as the one actor whose blinding is measured. The first flash has
    // ended, so a second one is started.
    world.actors.erase(world.actors.begin());
    ThrownArea second = begin(world, area_weapon(3, 10.0f, 3.0f), true, events);
    events.clear();
    tovik::step_area(second, 0.1f, area_weapon(3, 10.0f, 3.0f), world, events);
    ASSERT_EQ(of_kind(events, 5).size(), 1u);
    EXPECT_EQ(of_kind(events, 5)[0].amount, 2.25f);
}

// Kind 6 events are the thrower's statistics and kind 7 events the effects on victims. A statistic
// needs a player thrower controlled here and a victim that is not a player, while an AI's gas
// still affects both actors.
TEST(AreaEffects, GasCountsTheThrowersStatisticOncePerActorPerStep) {
    struct Case {
        const char* name;
        tovik::AreaControlState thrower;
        bool victim_player;
        std::size_t statistics;
    };
    for (const Case& c : {Case{"local player's gas", {1, 1, 1}, false, 2},
                          Case{"an AI thrower", {0, 1, 1}, false, 0},
                          Case{"a remote player", {1, 1, 0}, false, 0},
                          Case{"on a player victim", {1, 1, 1}, true, 1}}) {
        SCOPED_TRACE(c.name);
        Actors world;
        world.thrower_control = c.thrower;
        world.actors.push_back({kA, actor_at(1, 0, 0)});
        world.actors.push_back({kB, actor_at(0, 1, 0)});
        // Making kA the player leaves kB as the one countable victim, hence one statistic in that
        // row.
        world.view(kA).player_view = c.victim_player ? 1 : 0;
        world.view(kA).controlled = 1;
        const WeaponRecord gas = area_weapon(5, 10.0f, 20.0f);
        std::vector<AreaEvent> events;
        ThrownArea area = begin(world, gas, true, events);
        events.clear();
        tovik::step_area(area, 0.1f, gas, world, events);
        const auto statistics = of_kind(events, 6);
        EXPECT_EQ(statistics.size(), c.thrower[2] != 0 ? c.statistics : 0u);
        for (const AreaEvent& e : statistics) EXPECT_EQ(e.value_a, 4u);
        // In the remote row neither victim is a player, so no kind 7 event is expected, and the
        // detailed checks below would have nothing to read.
        if (c.thrower[2] == 0) {
            // The remote thrower's machine decides for the other actors.
            EXPECT_TRUE(of_kind(events, 7).size() == (c.victim_player ? 1u : 0u));
            continue;
        }
        const auto effects = of_kind(events, 7);
        // One effect per actor, in insertion order, so kA comes first.
        ASSERT_EQ(effects.size(), 2u);
        EXPECT_EQ(effects[0].actor, kA);
        EXPECT_EQ(effects[0].source, kThrower);
        EXPECT_EQ(effects[0].value_a, 2u);
        EXPECT_EQ(effects[0].value_b, 5u);
        EXPECT_EQ(effects[0].amount, 1.0f);
        // The first probe (the centre) reaches each actor: one node ask, one sight probe.
        EXPECT_EQ(kinds_of(events).front(), 2u);
        // The first sight probe runs from the centre to kA's node, 1.5 above its position at (1,
        // 0, 0).
        EXPECT_EQ(events[1].delta, (CombatPoint{1, 0, 1.5f, 0}));
    }
}

TEST(AreaEffects, ReachAndKindRules) {
    Actors world;
    world.actors.push_back({kA, actor_at(1, 0, 0)});
    world.actors.push_back({kB, actor_at(0, 1, 0)});
    // Every probe blocked for kA's node, clear for kB's.
    world.walls = [](const CombatPoint& from, const CombatPoint& delta) -> std::optional<CombatPoint> {
        // A probe ends at from + delta. kA's node has x = 1 and kB's has x = 0, so this picks out
        // kA's probes wherever they start.
        if (from[0] + delta[0] == 1.0f) return from;
        return std::nullopt;
    };
    std::vector<AreaEvent> events;
    const WeaponRecord cloud6 = area_weapon(6, 10.0f, 20.0f);
    ThrownArea six = begin(world, cloud6, true, events);
    events.clear();
    world.calls.clear();
    tovik::step_area(six, 0.5f, cloud6, world, events);
    // kB alone is gassed; kA is in range, but none of its probes has a clear line.
    EXPECT_EQ(world.calls, (std::vector<std::string>{"cloud6 1048578"}));
    // A blocked probe leads to the next one, while the first clear probe ends the search for that
    // actor.
    EXPECT_EQ(of_kind(events, 2).size(), 6u);  // five probes for kA, one for kB
    ASSERT_EQ(of_kind(events, 8).size(), 1u);
    EXPECT_EQ(of_kind(events, 8)[0].value_a, 6u);

    // Kind 7 spares the protected; not-gasable actors are never reached.
    world.walls = nullptr;
    world.view(kA).health_flag_a = 1;
    world.view(kB).not_gasable = 1;
    const WeaponRecord cloud7 = area_weapon(7, 10.0f, 20.0f);
    ThrownArea seven = begin(world, cloud7, true, events);
    events.clear();
    world.calls.clear();
    tovik::step_area(seven, 0.5f, cloud7, world, events);
    EXPECT_TRUE(world.calls.empty());
    world.view(kA).health_flag_a = 0;
    // The same area is stepped again with one flag changed, so the new effect must come from
    // lifting kA's protection. kB stays out of reach because of not_gasable.
    tovik::step_area(seven, 0.5f, cloud7, world, events);
    EXPECT_EQ(world.calls, (std::vector<std::string>{"effect 1048577 by 1048576 1/7 0.000000"}));
    // Kind 7 counts under statistic 6, where the ordinary gas test expects 4.
    EXPECT_EQ(of_kind(events, 6).back().value_a, 6u);

    // Fire ignites the dead too; gas skips them and the dying.
    world.view(kA).life_state = 3;
    world.view(kB).life_state = 2;
    world.view(kB).not_gasable = 0;
    const WeaponRecord fire = area_weapon(4, 10.0f, 20.0f);
    // Started without full size and stepped at a young age, the fire still reaches both actors 1
    // unit away.
    ThrownArea burning = begin(world, fire, false, events);
    events.clear();
    world.calls.clear();
    tovik::step_area(burning, 0.5f, fire, world, events);  // fire never grows
    EXPECT_EQ(world.calls, (std::vector<std::string>{"ignite 1048577 by 1048576",
                                                     "ignite 1048578 by 1048576"}));
    world.view(kB).burning = 1;
    const WeaponRecord gas = area_weapon(5, 10.0f, 20.0f);
    ThrownArea gassing = begin(world, gas, true, events);
    world.calls.clear();
    tovik::step_area(gassing, 0.5f, gas, world, events);
    EXPECT_TRUE(world.calls.empty());
}

// The reach is a cylinder, not a sphere, and both its limits are exclusive. The first row shows
// it: (4.9, 0, 5.9) is about 7.7 from the centre, yet inside, because 4.9 < 5 across and 5.9 < 6
// up.
TEST(AreaEffects, ReachOfAGrowingArea) {
    struct Case {
        const char* name;
        float age;
        bool full_size;
        CombatPoint at;
        bool inside;
    };
    // Radius 10; at age 2.5 a cloud has radius 5 and half height 6.
    const Case cases[] = {
        {"young, inside", 2.5f, false, {4.9f, 0, 5.9f, 1}, true},
        {"young, at the radius", 2.5f, false, {5, 0, 0, 1}, false},
        {"young, at the half height", 2.5f, false, {0, 0, 6, 1}, false},
        {"young, below", 2.5f, false, {0, 0, -5.9f, 1}, true},
        {"full size, at the half height", 2.5f, true, {0, 0, 8, 1}, false},
        {"full size, under it", 2.5f, true, {3, 4, 7.9f, 1}, true},
        {"grown, at the radius", 6.0f, false, {0, -10, 0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actors world;
        // Reach is judged at the actor's position, not at its gas node: at z = 5.9 the node is at
        // 7.4, above the half height of 6, and the actor still counts as inside.
        world.actors.push_back({kA, actor_at(c.at[0], c.at[1], c.at[2])});
        const WeaponRecord gas = area_weapon(5, 10.0f, 20.0f);
        std::vector<AreaEvent> events;
        ThrownArea area = begin(world, gas, c.full_size, events);
        area.age = c.age;
        events.clear();
        // A zero step keeps the age exactly as set above, so the size under test does not shift,
        // and the effect is still applied.
        tovik::step_area(area, 0.0f, gas, world, events);
        EXPECT_EQ(of_kind(events, 7).size(), c.inside ? 1u : 0u);
    }
}

// The scan returns the id of a blocking area, or 0 when the segment is clear. The diving row
// enters the slab at z = 8, x = -2.5 and leaves at z = 0, x = 2.5, both within radius 3.
TEST(AreaEffects, SmokeBlocksSegmentsThroughItsSlab) {
    struct Case {
        const char* name;
        CombatPoint from, to;
        std::uint64_t blocker;
    };
    // Smoke of radius 3 at the origin, full size: slab z 0..8, test point (0, 0, 4).
    const Case cases[] = {
        {"through the middle", {-10, 0, 4, 1}, {10, 0, 4, 1}, 11},
        {"passing beside it", {-10, 3.5f, 4, 1}, {10, 3.5f, 4, 1}, 0},
        {"above the top", {-10, 0, 9, 1}, {10, 0, 9, 1}, 0},
        {"below the base", {-10, 0, -1, 1}, {10, 0, -1, 1}, 0},
        {"diving in from above", {-10, 0, 20, 1}, {10, 0, -12, 1}, 11},
        {"vertical through it", {0, 1, 30, 1}, {0, 1, -30, 1}, 11},
        {"ending short of it", {-10, 0, 4, 1}, {-4, 0, 4, 1}, 0},
        {"ending inside", {-10, 0, 4, 1}, {-2, 0, 4, 1}, 11},
    };
    const WeaponRecord smoke = area_weapon(5, 3.0f, 20.0f, true);
    const WeaponRecord plain = area_weapon(5, 3.0f, 20.0f, false);
    std::vector<ThrownArea> areas(2);
    // Placed first with the same radius and centre, so a scan that ignored blocks_sight would
    // answer 10 instead of 11.
    areas[0].id = 10;  // does not block sight
    areas[0].weapon_id = 1;
    areas[0].full_size = true;
    areas[1].id = 11;
    areas[1].weapon_id = 2;
    areas[1].full_size = true;
    areas[1].blocks_sight = true;
    areas[1].centre = {0, 0, 0, 1};
    // Returns a reference to one of the two local records, which outlive the scans. Weapon 2 maps
    // to the blocking one.
    const auto record_of = [&](std::int32_t weapon) -> const WeaponRecord& {
        return weapon == 2 ? smoke : plain;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tovik::smoke_blocker_scan(areas, record_of, c.from, c.to), c.blocker);
    }
    // A young cloud is lower: at age 2.5 its top is at 6.
    areas[1].full_size = false;
    areas[1].age = 2.5f;
    // At z = 7 the segment is above the young top of 6 but would be inside the full-size slab of
    // 8.
    EXPECT_EQ(tovik::smoke_blocker_scan(areas, record_of, {-10, 0, 7, 1}, {10, 0, 7, 1}), 0u);
    // A flat segment inside the slab needs no division; a level one outside would.
    EXPECT_EQ(tovik::smoke_blocker_scan(areas, record_of, {-1, 0, 3, 1}, {1, 0, 3, 1}), 11u);
}

TEST(AreaEffects, ArithmeticFailures) {
    Actors world;
    world.actors.push_back({kA, actor_at(0, 0, 0)});
    std::vector<AreaEvent> events;
    const WeaponRecord flash = area_weapon(3, 0.0f, 1.0f);
    ThrownArea area = begin(world, flash, true, events);
    // An infinite step must throw instead of storing a nonfinite age or amount.
    EXPECT_EQ(error_of([&] { tovik::step_area(area, INFINITY, flash, world, events); }),
              "Area effect: nonfinite arithmetic");
    // A flash of radius 0 reaches nobody (nothing is below r² = 0): no division.
    events.clear();
    // The area from the refused step is used again. It had not ended, since the end event comes
    // now, and kA gets no exposure even at distance 0.
    tovik::step_area(area, 0.1f, flash, world, events);
    EXPECT_EQ(kinds_of(events), (std::vector<std::uint32_t>{9, 10}));
}

}  // namespace area_effects_test
