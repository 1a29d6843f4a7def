/*
 * Exercises the hooks that carry zone and environment-box events into the play world, checking
 * both the resulting state and the exact trace text. The presence test sends ordered requests to
 * an NI world and a list of particle placements that may share IDs. The position test runs lookups
 * through one cache, so each row depends on the rows before it. The environment tests build a
 * level with two environments and pass box events to it, then look at the current environment, the
 * light keys in the zone view, the drawn sky and the pending switch log.
 */
#include "level_zone_hooks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "level_sky.h"
#include "ni_event_world.h"
#include "ni_fixtures.h"
#include "play_particle_state.h"

namespace level_zone_hooks_test {

using namespace tovik::play;
using tovik::test::error_of;

// The trace prints IDs in decimal: 0x00010002 appears as 65538 and 0x00010009 as 65545.
constexpr std::uint32_t kShared = 0x00010002;  // an NIE and a PLR
constexpr std::uint32_t kPlrOnly = 0x00010009;

TEST(ZonePresence, EventObjectsAndPlacementsFollowTheRequestsInOrder) {
    tovik::Population population;
    population.event_objects = {tovik::test::ni_object(kShared, 1)};
    tovik::NiEventWorld ni(population, tovik::NiEventWorldHost{});
    tovik::particle::ParticleWorld particles({});
    std::vector<PlrParticleRecord> placements(2);
    placements[0].id = kShared;
    placements[0].name = "steam.par";
    placements[1].id = kPlrOnly;
    placements[1].name = "sparks.par";
    std::ostringstream trace;
    // The shared ID is switched on and later off, with the other ID between them. The final state
    // therefore depends on the requests running in order, and the shared ID must end absent in
    // both worlds.
    const std::vector<ZonePresenceRequest> requests{{kShared, 1}, {kPlrOnly, 1}, {kShared, 0}};
    apply_zone_presence(requests, placements, particles, &ni, trace);
    EXPECT_FALSE(ni.present(kShared));
    EXPECT_FALSE(placements[0].asset.present);
    EXPECT_TRUE(placements[1].asset.present);
    EXPECT_EQ(trace.str(),
              "Zone presence: event object 65538 present (tree +2d set)\n"
              "Zone presence: particle placement 65538 (steam.par) present (+2d set, instance "
              "built)\n"
              // The NI world does not know this ID: only the placement changes.
              "Zone presence: particle placement 65545 (sparks.par) present (+2d set, instance "
              "built)\n"
              "Zone presence: event object 65538 absent (tree +2d clear)\n"
              "Zone presence: particle placement 65538 (steam.par) absent (+2d clear, instance "
              "released)\n");

    // Without an NI world only the placements are touched.
    trace.str("");
    // The earlier run left this placement absent, so the request is a real change and is traced
    // again. The event object line is missing because the NI world pointer is null.
    apply_zone_presence(std::vector<ZonePresenceRequest>{{kShared, 1}}, placements, particles,
                        nullptr, trace);
    EXPECT_EQ(trace.str(),
              "Zone presence: particle placement 65538 (steam.par) present (+2d set, instance "
              "built)\n");
}

constexpr std::uint32_t kA = 0x10001, kB = 0x10002, kC = 0x10003;

tovik::ZoneTracker two_rooms() {
    tovik::ZonePopulation p;
    p.terrain_keys = {kA, kB, kC};
    p.groups = {{kA, kB}, {kA, kB}, {kC}};
    // The first two boxes meet at x = 10, while the third lies far from both. The second value in
    // each box is the number the cache test expects to find stored for an actor inside it.
    p.boxes = {{kA, 0, {0, 0, 0}, {10, 10, 10}},
               {kB, 1, {10, 0, 0}, {30, 10, 10}},
               {kC, 2, {100, 100, 100}, {110, 110, 110}}};
    return tovik::ZoneTracker(p, {[](std::uint32_t) { return true; }});
}

TEST(ZoneOfPosition, TheCacheFollowsTheActorAndIsDroppedOutsideEveryZone) {
    const tovik::ZoneTracker tracker = two_rooms();
    tovik::ZoneView view = tracker.view();
    // Only this view is changed; the tracker is const and shared by all the lookups below.
    tovik::ZoneTracker::set_active(view, kB, true);
    ZonePositionCache cache;
    using Answer = std::optional<std::array<std::uint8_t, 3>>;
    struct Case {
        std::uint64_t actor;
        std::array<float, 4> at;
        Answer answer;
        std::optional<std::uint32_t> cached;
    };
    // Row order matters because one cache serves them all. The first actor moves from zone 0 to 1
    // to 2, and its entry must then vanish at (50, 50, 50), which lies in no box. The last row
    // uses an actor with no entry yet, and a miss must not create one.
    const Case cases[] = {
        {0x100000, {5, 5, 5, 1}, std::array<std::uint8_t, 3>{1, 0, 0}, 0},
        {0x100000, {20, 5, 5, 1}, std::array<std::uint8_t, 3>{1, 1, 0}, 1},   // next door
        {0x100000, {105, 105, 105, 1}, std::array<std::uint8_t, 3>{1, 0, 0}, 2},  // far away
        {0x100000, {50, 50, 50, 1}, std::nullopt, std::nullopt},  // outside every zone
        {0x100001, {50, 50, 50, 1}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at[0]);
        EXPECT_EQ(cache.zone_of_position(tracker, view, c.actor, c.at), c.answer);
        const auto entry = cache.entries().find(c.actor);
        // The explicit optional is needed because nullopt and a plain integer have no common type
        // for the conditional operator.
        EXPECT_EQ(entry == cache.entries().end() ? std::nullopt
                                                 : std::optional<std::uint32_t>(entry->second),
                  c.cached);
    }
}

tovik::LevelLight light(std::uint32_t id, std::uint8_t type, std::array<float, 4> colour) {
    tovik::LevelLight l;
    l.id = id;
    l.type = type;
    l.colour = colour;
    return l;
}

// The world holds pointers to this object's own sky, view and trace, so a copy would still point
// at the source's members. Declaration order also matters: the view is made from the tracker,
// which must be constructed first.
struct EnvLevel {
    LevelSky sky;
    tovik::ZoneTracker tracker = two_rooms();
    tovik::ZoneView view = tracker.view();
    std::ostringstream trace;
    EnvironmentBoxWorld world{&sky, &view, &trace};

    EnvLevel() {
        tovik::LevelLights& lights = sky.lights;
        lights.ambient_pool = {light(1, tovik::kAmbientLightType, {0.5f, 0.5f, 0.5f, 0})};
        lights.directional_pool = {light(1, 2, {}), light(2, 2, {})};
        // Each light object pairs a key with a pool and an index into it. Environment 10
        // references light 1 and environment 11 references light 2, so switching between them
        // turns one key off and the other on.
        lights.light_objects = {{tovik::light_id(3, 1), tovik::kDirectionalPool, 0},
                                {tovik::light_id(3, 2), tovik::kDirectionalPool, 1}};
        tovik::EnvRecord outdoors;
        outdoors.group = 3;
        outdoors.number = 10;
        outdoors.ambient_colour = {0.5f, 0.5f, 0.5f};
        outdoors.references = {1, 0, 0, 0};
        outdoors.environment_value = -1.0f;
        tovik::EnvRecord cellar = outdoors;
        cellar.number = 11;
        cellar.ambient_colour = {0.25f, 0.125f, 0.0f};
        cellar.references = {2, 0, 0, 0};
        lights.environments = {outdoors, cellar};
        lights.current_environment = 0;
        // Both sky lists run parallel to the environments. The cellar has no entry in either, so
        // entering it must leave nothing drawn.
        sky.environment_drawables = {0, std::nullopt};
        sky.environment_sky_keys = {0x00030001, std::nullopt};
    }
};

TEST(EnvironmentBox, ALinkedBoxSwitchesTheEnvironmentItsLightObjectsAndTheSky) {
    EnvLevel level;
    // The link packs group 3 above number 11, giving 196608 + 11 = 196619, the ID in the trace. It
    // matches the record at index 1.
    apply_environment_box(level.world, {0, (3u << 16) | 11u});
    EXPECT_EQ(level.sky.lights.current_environment, 1u);
    EXPECT_EQ(level.sky.drawn, std::nullopt);
    EXPECT_TRUE(tovik::ZoneTracker::is_active(level.view, tovik::light_id(3, 2)));
    EXPECT_TRUE(level.sky.lights.switch_log.empty());
    // The box exit selects the first environment whatever its link key; the
    // blend back takes as long as the first blend had run.
    tovik::advance_transition(level.sky.lights, 0.25f);
    apply_environment_box(level.world, {1, 0x7777});
    EXPECT_EQ(level.sky.lights.current_environment, 0u);
    EXPECT_EQ(level.sky.drawn, 0u);
    EXPECT_FALSE(tovik::ZoneTracker::is_active(level.view, tovik::light_id(3, 2)));
    // The second line starts from the cellar's full ambient colour although only 0.25 s of the 1 s
    // blend had run, so the trace names the environments' own colours and not the blended one.
    EXPECT_EQ(level.trace.str(),
              "Environment (001781a0): 196619 current, 2 light objects switched 196609 off "
              "196610 on, blend over 1 s, ambient +0x84 (0.5, 0.5, 0.5) -> (0.25, 0.125, 0), sky "
              "none\n"
              "Environment (001781a0): 196618 current (the first, box exit), 2 light objects "
              "switched 196610 off 196609 on, blend over 0.25 s, ambient +0x84 (0.25, 0.125, 0) -> "
              "(0.5, 0.5, 0.5), sky 196609\n");
}

TEST(EnvironmentBox, TheCurrentEnvironmentAgainTracesNothingButKeepsTheZoneKeys) {
    EnvLevel level;
    level.sky.lights.switch_log = {{tovik::light_id(3, 1), 1}};  // left by the level load
    // Number 10 is already current, so no switch happens, yet the log entry seeded above must
    // still reach the zone view and be cleared.
    apply_environment_box(level.world, {0, (3u << 16) | 10u});
    EXPECT_TRUE(tovik::ZoneTracker::is_active(level.view, tovik::light_id(3, 1)));
    EXPECT_TRUE(level.sky.lights.switch_log.empty());
    EXPECT_EQ(level.trace.str(), "");
    // Without zones the keys stay untouched.
    level.world.zones = nullptr;
    // This is a real switch to the cellar, which would turn on light key (3, 2) if a view were
    // attached.
    apply_environment_box(level.world, {0, (3u << 16) | 11u});
    EXPECT_FALSE(tovik::ZoneTracker::is_active(level.view, tovik::light_id(3, 2)));
}

TEST(EnvironmentBox, FailuresNameTheBox) {
    EnvLevel level;
    // Group 3 exists but number 0x99 does not: 196608 + 153 = 196761, the link quoted in the
    // error.
    EXPECT_EQ(error_of([&] { apply_environment_box(level.world, {0, 0x00030099}); }),
              "00172688: type-5 box link 196761 is not an ENV object");
    // A box exit ignores its link and takes the first environment, so an empty list is what makes
    // it fail.
    level.sky.lights.environments.clear();
    EXPECT_EQ(error_of([&] { apply_environment_box(level.world, {1, 0}); }),
              "unhosted(0x001781a0): a type-5 box with no registered ENV object (the "
              "controller's list is empty)");
}

}  // namespace level_zone_hooks_test
