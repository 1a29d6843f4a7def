#include "level_zone_step.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "actor_fixtures.h"
#include "actor_world.h"
#include "backpack_level.h"
#include "level_zones.h"
#include "zone_presence.h"
#include "level_frame_loop.h"
#include "ni_event_world.h"
#include "ni_fixtures.h"
#include "solo_actor_simulation.h"
#include "sound_objects.h"

namespace level_zone_step_test {
namespace {

constexpr std::uint32_t kFirst = 0x10001, kSecond = 0x10002;
constexpr std::uint32_t kEvent = 0x000c0001;  // NIE in the first zone
constexpr std::uint32_t kSound = 0x00080001;  // SND in the first zone, autostarted

// The zone report's summary line of a step that switched `on` objects on
// and `off` off with the player in `terrain`, no hotboxes hosted.
std::string zone_line(const std::string& tag, std::uint32_t terrain, int on, int off, bool forced = false,
                      const std::string& hotboxes = "0 of 0") {
    return "Zone " + tag + ": terrain " + std::to_string(terrain) + ", " + std::to_string(on) +
           " activations, " + std::to_string(off) + " deactivations" + (forced ? " (forced)" : "") + "; " +
           hotboxes + " hosted hotboxes not present (kept present by the solo host)\n";
}
const std::string kStart = "at level start";

tovik::PopulationReference zone_ref(std::uint32_t key) {
    return {key >> 16, key & 0xFFFF};
}

// Two rooms side by side, neither seeing the other; an event object and a
// sound object live in the first.
struct Rooms {
    tovik::ActorWorld actors{tovik::SoloCollisionWorld{}};
    tovik::test::RecordingAnimation animation;
    tovik::test::RecordingController controller;
    // The player in each room, as it stands before and after it walks.
    std::uint64_t in_first = standing(5);
    std::uint64_t in_second = standing(20);
    tovik::Population population;
    std::unique_ptr<tovik::NiEventWorld> ni;
    std::unique_ptr<tovik::SoundGOBJ> sounds;
    std::vector<std::string> sound_calls;
    tovik::ZoneTracker tracker;
    tovik::play::LevelZoneWorld world;
    std::ostringstream out;

    Rooms() {
        population.event_objects = {tovik::test::ni_object(kEvent, 0)};
        ni = std::make_unique<tovik::NiEventWorld>(population, tovik::NiEventWorldHost{});
        tovik::PopulationSoundObject hum;
        hum.id = kSound;
        hum.label = "hum";
        hum.value_a = 3;
        tovik::SoundGOBJHost host;
        host.start = [this](const tovik::PopulationSoundObject& r, std::uint32_t) {
            sound_calls.push_back("start " + r.label);
        };
        host.stop = [this](const tovik::PopulationSoundObject& r, std::uint32_t) {
            sound_calls.push_back("stop " + r.label);
        };
        host.stop_query = [] { return true; };
        sounds = std::make_unique<tovik::SoundGOBJ>(std::vector{hum}, host);
        sound_calls.clear();

        tovik::ZonePopulation zones;
        zones.terrain_keys = {kFirst, kSecond};
        zones.groups = {{kFirst}, {kSecond}};
        zones.boxes = {{kFirst, 0, {0, 0, -10}, {10, 10, 10}},
                       {kSecond, 1, {10, 0, -10}, {30, 10, 10}}};
        zones.associations = {{kEvent, {zone_ref(kFirst)}, false, std::nullopt},
                              {kSound, {zone_ref(kFirst)}, false, std::nullopt}};
        tracker = tovik::ZoneTracker(zones, {[](std::uint32_t) { return true; }});
        world.tracker = &tracker;
        world.view = tracker.view();
        world.actors = &actors;
        world.player = in_first;
        world.sound_objects = sounds.get();
        world.ni_world = ni.get();
    }
    std::uint64_t standing(float x) {
        tovik::SoloActorConfig config = tovik::test::npc_config();
        config.position = {x, 5, 0, 1};
        return actors.add_ai_actor(config, &animation, {}, {&controller}, true, {});
    }
    void stand_at(float x) { world.player = x < 10 ? in_first : in_second; }
};

// Standing in the first room makes its objects present; walking into the
// second takes them away again, the sound object's line before the event
// object's; a step that changes nothing prints nothing.
TEST(LevelZoneStep, LeavingTheFirstZoneTakesItsObjectsAwayInOrder) {
    Rooms rooms;
    rooms.stand_at(5);
    tovik::play::run_zone_presence_step(rooms.world, rooms.out);
    EXPECT_EQ(rooms.out.str(),
              zone_line(kStart, kFirst, 3, 0, true) +
                  "Zone presence: sound object 524289 hum present (00212bb0, autostart)\n"
                  "Zone presence: event object 786433 present (tree +2d set)\n");
    EXPECT_EQ(rooms.sound_calls, std::vector<std::string>{"start hum"});
    EXPECT_TRUE(rooms.ni->present(kEvent));

    rooms.out.str("");
    tovik::play::run_zone_presence_step(rooms.world, rooms.out);
    EXPECT_EQ(rooms.out.str(), "");

    rooms.stand_at(20);
    tovik::play::run_zone_presence_step(rooms.world, rooms.out);
    EXPECT_EQ(rooms.out.str(),
              zone_line(kStart, kSecond, 1, 3) +
                  "Zone presence: sound object 524289 hum absent (00212ae0, autostart)\n"
                  "Zone presence: event object 786433 absent (tree +2d clear)\n");
    EXPECT_EQ(rooms.sound_calls, (std::vector<std::string>{"start hum", "stop hum"}));
    EXPECT_FALSE(rooms.ni->present(kEvent));
}

// Changes another stage left pending are applied in the same step and then
// dropped; a level without a tracker does nothing, pending or not.
TEST(LevelZoneStep, PendingChangesAreAppliedInTheSameStep) {
    Rooms rooms;
    rooms.stand_at(20);
    rooms.world.pending = {{kEvent, 1, 0}};
    tovik::play::run_zone_presence_step(rooms.world, rooms.out);
    EXPECT_EQ(rooms.out.str(),
              zone_line(kStart, kSecond, 2, 0, true) + "Zone presence: event object 786433 present (tree +2d set)\n");
    EXPECT_TRUE(rooms.world.pending.empty());

    rooms.world.tracker = nullptr;
    rooms.world.pending = {{kEvent, 0, 0}};
    rooms.out.str("");
    tovik::play::run_zone_presence_step(rooms.world, rooms.out);
    EXPECT_EQ(rooms.out.str(), "");
    EXPECT_TRUE(rooms.ni->present(kEvent));
}

// A test teleport into the second room leaves the first room's changes
// pending; the next step applies them once, its own update finding the
// player already there. Without a tracker nothing is left pending.
TEST(LevelZoneStep, ATeleportsChangesWaitForTheStep) {
    Rooms rooms;
    rooms.stand_at(5);
    tovik::play::run_zone_presence_step(rooms.world, rooms.out);
    rooms.out.str("");
    rooms.stand_at(20);
    tovik::play::follow_player_teleport(rooms.world);
    EXPECT_EQ(rooms.world.pending, (tovik::ZonePresenceChanges{
                                       {kFirst, 0, 0}, {kEvent, 0, 0}, {kSound, 0, 0}, {kSecond, 1, 0}}));
    EXPECT_EQ(rooms.out.str(), "");
    EXPECT_TRUE(rooms.ni->present(kEvent));
    tovik::play::run_zone_presence_step(rooms.world, rooms.out);
    EXPECT_EQ(rooms.out.str(),
              zone_line(kStart, kSecond, 1, 3) +
                  "Zone presence: sound object 524289 hum absent (00212ae0, autostart)\n"
                  "Zone presence: event object 786433 absent (tree +2d clear)\n");
    EXPECT_TRUE(rooms.world.pending.empty());

    rooms.world.tracker = nullptr;
    rooms.stand_at(5);
    tovik::play::follow_player_teleport(rooms.world);
    EXPECT_TRUE(rooms.world.pending.empty());
}

// The frame loop runs the stealth pass and then the zone stage once per
// step, after the step's world step.
TEST(LevelZoneStep, TheFrameLoopRunsTheStageAfterEveryWorldStep) {
    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    std::ostringstream out;
    tovik::play::FrameLoop loop{world, 0, out};
    loop.scripted = true;
    loop.clock.live = false;
    loop.frame_limit = 5;
    std::vector<std::string> order;
    loop.test_hooks.step_world = [&order](tovik::play::FrameLoop& l, const tovik::SoloActorFrameInput&) {
        order.push_back("step " + std::to_string(l.frame));
    };
    loop.stages.add("stealth", [&order](tovik::play::FrameStageCall& c) {
        order.push_back("stealth " + std::to_string(c.loop.frame));
    });
    loop.stages.add("zone_presence", [&order](tovik::play::FrameStageCall& c) {
        order.push_back("zones " + std::to_string(c.loop.frame));
    });
    tovik::play::run_frame_loop(loop);
    ASSERT_EQ(order.size(), 15u);
    EXPECT_EQ(order[0], "step 0");
    EXPECT_EQ(order[1], "stealth 0");
    EXPECT_EQ(order[2], "zones 0");
    EXPECT_EQ(order[14], "zones 4");
}

// A crate of the combat session appears and disappears with its zone: the
// crate's line comes after the sound object's and before the event
// object's; a change naming no crate prints nothing, and without a session
// nothing happens.
TEST(LevelZoneStep, CratesFollowTheirZoneBetweenSoundAndEventObjects) {
    constexpr std::uint32_t kCrate = 0x120034;
    tovik::test::backpack_level::Level session;
    tovik::BackpackInvRecord crate;
    crate.version = 0x39;
    crate.id_high = 0x12;
    crate.id_low = 0x34;
    crate.position = {5.0f, 6.0f, 0.0f};
    session.s.construct_crates({crate}, {});
    const auto shown = [&session] {
        return tovik::backpack_field_u8(session.s.backpacks()[0].object, tovik::backpack_field::kShown);
    };

    Rooms rooms;
    rooms.world.combat = &session.s;
    rooms.world.pending = {{kCrate, 0, 0}};
    rooms.stand_at(20);
    tovik::play::run_zone_presence_step(rooms.world, rooms.out);
    EXPECT_EQ(rooms.out.str(), zone_line(kStart, kSecond, 1, 1, true) + "Zone presence: crate 1179700 absent (+2d clear)\n");
    EXPECT_EQ(shown(), 0);

    rooms.out.str("");
    rooms.world.pending = {{kSound, 1, 0}, {kCrate, 1, 0}, {kEvent, 1, 0}, {0x999, 1, 0}};
    tovik::play::run_zone_presence_step(rooms.world, rooms.out);
    EXPECT_EQ(rooms.out.str(),
              zone_line(kStart, kSecond, 4, 0) +
              "Zone presence: sound object 524289 hum present (00212bb0, autostart)\n"
              "Zone presence: crate 1179700 present (+2d set)\n"
              "Zone presence: event object 786433 present (tree +2d set)\n");
    EXPECT_EQ(shown(), 1);

    std::ostringstream none;
    tovik::play::apply_to_crates({{kCrate, 0, 0}}, nullptr, none);
    EXPECT_EQ(none.str(), "");
    EXPECT_EQ(shown(), 1);
}

// The level's zone map: two rooms, the first listing itself, an event
// object, a sound object, a PNT light and a key no world has; the second
// only itself. The map line counts the PNT light and the fire zone's
// links; the first update at the player makes the first room's members
// present, but not the key outside the member set.
struct ZoneMapLevel {
    static constexpr std::uint32_t kLight = 0x00200001, kStranger = 0x00990001;
    tovik::Population population;
    ZoneMapLevel() {
        population.terrain_pieces = {{kFirst, "first.wxm"}, {kSecond, "second.wxm"}};
        population.adjacency_lists = {{kFirst, kEvent, kSound, kLight, kStranger}, {kSecond}};
        population.terrain_zones = {{kFirst, 0, {0, 0, -10}, {10, 10, 10}},
                                    {kSecond, 1, {10, 0, -10}, {30, 10, 10}}};
        tovik::PopulationPointLight light;
        light.value_a = kLight >> 16;
        light.value_b = kLight & 0xFFFF;
        population.point_lights = {light};
        tovik::PopulationFireZone fire;
        fire.id = 0x00050001;
        // A terrain zone, another record, and a kind past the groups.
        fire.references_a = {{1, 1}, {5, 3}, {300, 1}};
        population.fire_zones = {fire};
        population.event_objects = {tovik::test::ni_object(kEvent, 0)};
        tovik::PopulationSoundObject hum;
        hum.id = kSound;
        population.sound_objects = {hum};
    }
};

TEST(LevelZones, TheMapLineCountsAndTheFirstUpdateMakesTheFirstRoomPresent) {
    ZoneMapLevel level;
    const std::set<std::uint32_t> members =
        tovik::play::zone_member_set(level.population, {true, true, false, {}});
    EXPECT_EQ(members, (std::set<std::uint32_t>{kSound, kEvent, 0x00050001, ZoneMapLevel::kLight}));
    EXPECT_EQ(tovik::play::zone_member_set(level.population, {false, false, false, {7}}),
              (std::set<std::uint32_t>{7, 0x00050001, ZoneMapLevel::kLight}));

    Rooms rooms;
    rooms.stand_at(5);
    std::ostringstream out;
    std::unique_ptr<tovik::play::LevelZones> zones =
        tovik::play::build_level_zones(level.population, members, rooms.world, out);
    ASSERT_TRUE(zones);
    EXPECT_EQ(out.str(),
              "Zone activation map: 2 terrain zones (SND/GOB/PLR/NIL/NIE/PNT/GEN/INV/BOX/FIR members; "
              "1 PNT light memberships); FIR: 1 fire zones with 2 links, 1 to terrain zones\n");
    out.str("");
    tovik::play::start_level_zones(*zones, out);
    EXPECT_EQ(out.str(),
              zone_line(kStart, kFirst, 4, 0, true) +
              "Zone presence: sound object 524289 hum present (00212bb0, autostart)\n"
              "Zone presence: event object 786433 present (tree +2d set)\n");
    const tovik::ZoneView& view = zones->world.view;
    EXPECT_TRUE(tovik::ZoneTracker::is_active(view, ZoneMapLevel::kLight));
    EXPECT_FALSE(tovik::ZoneTracker::is_active(view, ZoneMapLevel::kStranger));

    // Walking into the second room takes them away again.
    out.str("");
    zones->world.player = rooms.in_second;
    tovik::play::run_zone_presence_step(zones->world, out);
    EXPECT_EQ(out.str(),
              zone_line(kStart, kSecond, 1, 4) +
              "Zone presence: sound object 524289 hum absent (00212ae0, autostart)\n"
              "Zone presence: event object 786433 absent (tree +2d clear)\n");
}

// The zone report names what the zones switch among the level's pathed
// objects (GOB kind 2), generators and fire zones, and counts the hotboxes
// the player's zones leave out: one in the first room, one in none (always
// present). Walking into the second room switches them off.
TEST(LevelZones, TheZoneReportNamesThePathedObjectsGeneratorsAndFireZonesItSwitches) {
    constexpr std::uint32_t kPathed = 0x00030001, kGenerator = 0x00060001, kFire = 0x00050001;
    constexpr std::uint32_t kBox = 0x00070001, kLooseBox = 0x00070002;
    ZoneMapLevel level;
    level.population.adjacency_lists[0] = {kFirst, kEvent, kGenerator, kFire, kBox};
    tovik::PopulationObject pathed;
    pathed.kind = 2;
    pathed.id = kPathed;
    pathed.position = {5, 5, 0};
    level.population.objects = {pathed};
    tovik::PopulationGenerator generator;
    generator.id = kGenerator;
    level.population.generators = {generator};
    for (const std::uint32_t id : {kBox, kLooseBox}) {
        tovik::PopulationHotbox box;
        box.id = id;
        level.population.hotboxes.push_back(box);
    }
    Rooms rooms;
    rooms.stand_at(5);
    std::ostringstream out;
    std::unique_ptr<tovik::play::LevelZones> zones = tovik::play::build_level_zones(
        level.population, tovik::play::zone_member_set(level.population, {}), rooms.world, out);
    ASSERT_TRUE(zones);
    out.str("");
    tovik::play::start_level_zones(*zones, out);
    const std::string start = out.str();
    EXPECT_EQ(start.rfind("Zone at level start: terrain 65537, ", 0), 0u) << start;
    EXPECT_NE(start.find("; 0 of 2 hosted hotboxes not present"), std::string::npos) << start;
    for (const char* line : {"Zone presence: pathed object 196609 present (+2d set)\n",
                             "Zone presence: generator 393217 present (+2d set)\n",
                             "Zone presence: fire zone 327681 present (+2d set)\n"})
        EXPECT_NE(start.find(line), std::string::npos) << line << start;
    // The event object is none of the three: its own line only.
    EXPECT_EQ(start.find("Zone presence: pathed object 786433"), std::string::npos) << start;

    out.str("");
    zones->world.player = rooms.in_second;
    tovik::play::run_zone_presence_step(zones->world, 7, out);
    const std::string walked = out.str();
    EXPECT_EQ(walked.rfind("Zone at frame 7: terrain 65538, 1 activations, ", 0), 0u) << walked;
    EXPECT_NE(walked.find("; 1 of 2 hosted hotboxes not present"), std::string::npos) << walked;
    for (const char* line : {"Zone presence: pathed object 196609 absent (+2d clear)\n",
                             "Zone presence: generator 393217 absent (+2d clear)\n",
                             "Zone presence: fire zone 327681 absent (+2d clear)\n"})
        EXPECT_NE(walked.find(line), std::string::npos) << line << walked;

    // A step that changes nothing reports nothing.
    out.str("");
    tovik::play::run_zone_presence_step(zones->world, 8, out);
    EXPECT_EQ(out.str(), "");
}

// Without terrain pieces or INL boxes the level has no zone presence.
TEST(LevelZones, ALevelWithoutTerrainBoxesHasNoZones) {
    for (const bool pieces : {false, true}) {
        ZoneMapLevel level;
        if (pieces)
            level.population.terrain_zones.clear();
        else
            level.population.terrain_pieces.clear();
        std::ostringstream out;
        EXPECT_FALSE(tovik::play::build_level_zones(level.population, {}, {}, out)) << pieces;
        EXPECT_EQ(out.str(), "");
    }
}

// The player walks on into the second room while a partner stays in the
// first: its own view finds its terrain in its first step; following, the
// first room's objects go with the player; on its own (partner 2 here),
// they are kept present for it, and when it follows again they go. Each
// switch prints once.
TEST(LevelZoneStep, APartnerOnItsOwnKeepsItsZonesPresent) {
    const std::string present =
        "Zone presence: sound object 524289 hum present (00212bb0, autostart)\n"
        "Zone presence: event object 786433 present (tree +2d set)\n";
    const std::string absent =
        "Zone presence: sound object 524289 hum absent (00212ae0, autostart)\n"
        "Zone presence: event object 786433 absent (tree +2d clear)\n";
    Rooms rooms;
    bool on_its_own = false;
    rooms.world.partners = [&] {
        return std::vector<std::optional<tovik::play::ZonePartner>>{
            std::nullopt, tovik::play::ZonePartner{rooms.in_first, on_its_own}};
    };
    struct Case {
        float player_x;
        bool on_its_own;
        std::string lines;
    };
    // The partners' kept zones have their own report before the step's.
    const std::string partners = "for the CPU partners' zones at frame ";
    const Case cases[] = {
        {5, false,
         "Coop partner 2 (port-only) zone at frame 1: terrain 65537 (3 members kept present)\n" +
             zone_line("at frame 1", kFirst, 3, 0, true) + present},
        {20, false, zone_line("at frame 2", kSecond, 1, 3) + absent},
        {20, true,
         "Coop partner 2 (port-only) zone at frame 3: on its own: its zones are kept present\n" +
             zone_line(partners + "3", kSecond, 3, 0, true) + zone_line("at frame 3", kSecond, 3, 0, true) + present},
        {20, true, ""},  // kept, not made present again
        {20, false,
         "Coop partner 2 (port-only) zone at frame 5: following: the player's zones\n" +
             zone_line(partners + "5", kSecond, 0, 3, true) + zone_line("at frame 5", kSecond, 0, 3, true) + absent},
    };
    std::uint32_t frame = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(frame);
        rooms.stand_at(c.player_x);
        on_its_own = c.on_its_own;
        rooms.out.str("");
        tovik::play::run_zone_presence_step(rooms.world, frame++, rooms.out);
        EXPECT_EQ(rooms.out.str(), c.lines);
        EXPECT_EQ(rooms.ni->present(kEvent), c.player_x < 10 || c.on_its_own);
    }
}

}  // namespace
}  // namespace level_zone_step_test
