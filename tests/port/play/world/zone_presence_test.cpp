#include "zone_presence.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "backpack_level.h"
#include "combat_throws.h"
#include "level_combat.h"
#include "error_text.h"
#include "level_lights.h"
#include "ni_event_world.h"
#include "ni_fixtures.h"
#include "sound_objects.h"
#include "zone_tracker.h"

namespace zone_presence_test {

using tovik::GeneratorListEntry;
using tovik::GeneratorNetHost;
using tovik::GeneratorState;
using tovik::GeneratorWorld;
using tovik::NiEventWorld;
using tovik::NiEventWorldHost;
using tovik::Population;
using tovik::PopulationGenerator;
using tovik::PopulationSoundObject;
using tovik::SoundGOBJ;
using tovik::SoundGOBJHost;
using tovik::ZoneChange;
using tovik::ZonePresenceChanges;
using tovik::test::error_of;
namespace play = tovik::play;

constexpr std::uint32_t kRoot = 0x00050001, kChild = 0x00050002, kOther = 0x00050003;

bool present_of(const NiEventWorld& world, std::uint32_t id) {
    return world.objects().at(static_cast<std::size_t>(world.find(id))).present;
}

TEST(ZonePresence, EventObjectsFollowTheirRootInListOrder) {
    Population population;
    // A child is loaded before the object that names it.
    population.event_objects = {tovik::test::ni_object(kChild, 1),
                                tovik::test::with_children(tovik::test::ni_object(kRoot, 1), {kChild}),
                                tovik::test::ni_object(kOther, 1)};
    NiEventWorld world(population, NiEventWorldHost{});

    std::ostringstream out;
    play::apply_to_event_objects({{kOther, 1, 0}, {0x7777, 1, 0}, {kRoot, 1, 0}}, world, out);
    EXPECT_EQ(out.str(),
              "Zone presence: event object 327683 present (tree +2d set)\n"
              "Zone presence: event object 327681 present (tree +2d set)\n");
    EXPECT_TRUE(present_of(world, kChild));

    // A child's change turns its whole tree, from the root down.
    out.str("");
    play::apply_to_event_objects({{kChild, 0, 1}}, world, out);
    EXPECT_EQ(out.str(), "Zone presence: event object 327682 absent (tree +2d clear)\n");
    EXPECT_FALSE(present_of(world, kRoot));
    EXPECT_FALSE(present_of(world, kChild));
    EXPECT_TRUE(present_of(world, kOther));

    out.str("");
    play::apply_to_event_objects({}, world, out);
    EXPECT_EQ(out.str(), "");
}

struct SoundLog {
    std::vector<std::string> calls;
    SoundGOBJHost host() {
        SoundGOBJHost h;
        h.start = [this](const PopulationSoundObject& r, std::uint32_t) {
            calls.push_back("start " + r.label);
        };
        h.stop = [this](const PopulationSoundObject& r, std::uint32_t) {
            calls.push_back("stop " + r.label);
        };
        h.stop_query = [] { return false; };
        return h;
    }
};

PopulationSoundObject sound(std::uint32_t id, const char* name, std::uint32_t kind) {
    PopulationSoundObject r;
    r.id = id;
    r.label = name;
    r.value_a = kind;  // 1: waits for a trigger; anything else starts with its zone
    r.byte_a = 1;
    return r;
}

TEST(ZonePresence, SoundObjectsStartAndStopWithTheirZone) {
    SoundLog log;
    SoundGOBJ world({sound(0x00060001, "hum", 0), sound(0x00060002, "alarm", 1)}, log.host());
    log.calls.clear();

    std::ostringstream out;
    play::apply_to_sound_objects(
        {{0x00060001, 1, 0}, {0x00060002, 1, 0}, {kRoot, 1, 0}, {0x00060001, 0, 0}}, &world, out);
    EXPECT_EQ(out.str(),
              "Zone presence: sound object 393217 hum present (00212bb0, autostart)\n"
              "Zone presence: sound object 393218 alarm present (00212bb0, not autostart)\n"
              "Zone presence: sound object 393217 hum absent (00212ae0, autostart)\n");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"start hum", "stop hum"}));
    EXPECT_TRUE(world.state(0x00060002).present);
    EXPECT_FALSE(world.state(0x00060001).present);

    // Without a sound-object world nothing happens.
    out.str("");
    play::apply_to_sound_objects({{0x00060001, 1, 0}}, nullptr, out);
    EXPECT_EQ(out.str(), "");
}

Population generator_population() {
    Population population;
    for (const std::uint32_t id : {0x00070001u, 0x00070002u}) {
        PopulationGenerator g;
        g.id = id;
        population.generators.push_back(g);
    }
    return population;
}

TEST(ZonePresence, GeneratorsEnterAndLeaveWithoutANetworkGame) {
    GeneratorWorld world(generator_population());
    GeneratorState& first = *world.find(0x00070001);
    GeneratorState& second = *world.find(0x00070002);
    play::apply_generator_zone_requests({{0x00070001, 1, 0}, {kRoot, 0, 1}, {0x00070002, 1, 0}},
                                        world, nullptr);
    EXPECT_EQ(first.present, 1);
    EXPECT_EQ(second.present, 1);

    // A forced leave despawns every NPC the generator made through the
    // handler; without one it is refused.
    first.spawned = {{11, 1}, {12, 2}};
    std::vector<std::uint32_t> despawned;
    const GeneratorWorld::Despawn despawn = [&](GeneratorState& g, const GeneratorListEntry& e) {
        despawned.push_back(e.actor);
        std::erase(g.spawned, e);
    };
    play::apply_generator_zone_requests({{0x00070001, 0, 1}}, world, despawn);
    EXPECT_EQ(despawned, (std::vector<std::uint32_t>{11, 12}));
    EXPECT_EQ(first.present, 0);

    second.spawned = {{13, 3}};
    play::apply_generator_zone_requests({{0x00070002, 0, 0}}, world, nullptr);
    EXPECT_EQ(second.present, 0) << "an unforced leave keeps the NPCs";
    EXPECT_EQ(error_of([&] {
                  play::apply_generator_zone_requests({{0x00070002, 0, 1}}, world, nullptr);
              }),
              "Generator 458754: a forced deactivation with spawned NPCs (00220bb0's "
              "DespawnedNPCMsg / +60(1)) is not hosted");
}

TEST(ZonePresence, NetworkGameAsksForTheHostOncePerList) {
    GeneratorWorld world(generator_population());
    int asked = 0;
    std::vector<std::string> calls;
    world.net_host = [&] {
        ++asked;
        GeneratorNetHost host;
        host.network_game = 1;
        host.geninfo_43b190 = [&] { calls.push_back("geninfo"); };
        host.clear_interest_43a030 = [&](std::uint32_t id) {
            calls.push_back("clear " + std::to_string(id));
        };
        return host;
    };
    // No generator in the list: the provider is not asked.
    play::apply_generator_zone_requests({{kRoot, 1, 0}}, world, nullptr);
    EXPECT_EQ(asked, 0);

    world.find(0x00070001)->present = 1;
    world.find(0x00070002)->present = 1;
    play::apply_generator_zone_requests({{0x00070001, 0, 0}, {0x00070002, 0, 0}}, world, nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"geninfo", "clear 458753", "geninfo",
                                               "clear 458754"}));
    EXPECT_EQ(world.find(0x00070001)->present, 0);

    // A forced exit with NPCs out lets them go through the despawner, as
    // outside a network game, before the interest is cleared.
    calls.clear();
    world.find(0x00070002)->present = 1;
    world.find(0x00070002)->spawned = {{13, 3}, {14, 4}};
    const GeneratorWorld::Despawn despawn = [&](GeneratorState&, const GeneratorListEntry& e) {
        calls.push_back("despawn " + std::to_string(e.actor));
    };
    play::apply_generator_zone_requests({{0x00070002, 0, 1}}, world, despawn);
    EXPECT_EQ(calls, (std::vector<std::string>{"despawn 13", "despawn 14", "geninfo",
                                               "clear 458754"}));
    EXPECT_EQ(world.find(0x00070002)->present, 0);

    // A host without the interest function fails by that function's name.
    world.net_host = [] {
        GeneratorNetHost host;
        host.network_game = 1;
        host.geninfo_43b190 = [] {};
        return host;
    };
    EXPECT_EQ(error_of([&] {
                  play::apply_generator_zone_requests({{0x00070001, 0, 0}}, world, nullptr);
              }),
              "Generator (multiplayer): host function not supplied: clear_interest_43a030");
}

TEST(ZonePresence, LightsSwitchWithTheirZoneAndAreCounted) {
    tovik::LevelLights lights;
    lights.point_pool.resize(2);
    lights.point_pool[1].enabled = 1;
    lights.light_objects = {{0x00020001, tovik::kPointPool, 0}, {0x00020002, tovik::kPointPool, 1}};

    EXPECT_EQ(play::apply_to_lights({}, lights), 0u);
    EXPECT_FALSE(lights.lights_changed);

    const std::size_t applied = play::apply_to_lights(
        {{0x00020001, 1, 0}, {kRoot, 1, 0}, {0x00020002, 0, 0}, {0x00020002, 0, 0}}, lights);
    EXPECT_EQ(applied, 3u) << "a change of an already dark light still counts";
    EXPECT_EQ(lights.point_pool[0].enabled, 1);
    EXPECT_EQ(lights.point_pool[1].enabled, 0);
    EXPECT_TRUE(lights.lights_changed);
}

// The tracker's own changes as the player walks from the first zone, whose
// group holds an event object and a sound object, to a far one: the sound
// object goes first, then the event object, as the frame applies them.
TEST(ZonePresence, LeavingTheFirstZoneTakesItsObjectsAway) {
    constexpr std::uint32_t kFirst = 0x00010001, kFar = 0x00010002, kHum = 0x00060001;
    tovik::ZonePopulation zones;
    zones.terrain_keys = {kFirst, kFar};
    zones.groups = {{kFirst, kOther, kHum}, {kFar}};
    zones.boxes = {{kFirst, 0, {0, 0, 0}, {10, 10, 10}}, {kFar, 1, {100, 100, 100}, {110, 110, 110}}};
    const tovik::ZoneTracker tracker(zones, {[](std::uint32_t) { return true; }});
    tovik::ZoneView view = tracker.view();

    Population population;
    population.event_objects = {tovik::test::ni_object(kOther, 1)};
    NiEventWorld events(population, NiEventWorldHost{});
    SoundLog log;
    SoundGOBJ sounds({sound(kHum, "hum", 0)}, log.host());
    log.calls.clear();

    std::ostringstream out;
    const auto step = [&](tovik::ZonePoint at) {
        const ZonePresenceChanges changes = tracker.update(view, at);
        play::apply_to_sound_objects(changes, &sounds, out);
        play::apply_to_event_objects(changes, events, out);
    };
    step({5, 5, 5});
    EXPECT_TRUE(present_of(events, kOther));
    out.str("");
    step({105, 105, 105});
    EXPECT_EQ(out.str(),
              "Zone presence: sound object 393217 hum absent (00212ae0, autostart)\n"
              "Zone presence: event object 327683 absent (tree +2d clear)\n");
    EXPECT_FALSE(present_of(events, kOther));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"start hum", "stop hum"}));
}

TEST(ZonePresence, PopulationObjectIdsOfTheTwelveSections) {
    Population population = generator_population();
    population.terrain_zones.resize(1);
    population.terrain_zones[0].terrain_id = 0x00010001;
    population.point_lights.resize(1);
    population.point_lights[0].value_a = 3;
    population.point_lights[0].value_b = 9;
    population.sound_objects = {sound(0x00060001, "hum", 0)};  // SND adds nothing
    population.event_objects = {tovik::test::ni_object(kRoot, 1)};
    population.crates.resize(1);
    population.crates[0].id = 0x00080001;
    EXPECT_EQ(play::population_object_ids(population),
              (std::set<std::uint32_t>{0x00010001, 0x00030009, kRoot, 0x00070001, 0x00070002,
                                       0x00080001}));
}

// An INV record becomes the session's crate description field by field:
// the ID split into group and number, each entry as weapon, copies, clips
// and slot flag, then armour, its presence and the collision pair.
TEST(PopulationCrates, TheDescriptionCarriesTheRecordsFieldsInOrder) {
    tovik::PopulationCrate crate;
    crate.id = 0x000f0001u;
    crate.position = {1, 2, 3};
    crate.contents[0] = {7, 2, 3, 4};
    crate.contents[1] = {0xFFFFFFFFu, 0, 0, 0};
    crate.contents[2] = {5, 6, 7, 200};
    crate.tail = {8, 9, 10, 11};
    const tovik::BackpackInvRecord r = play::crate_description(crate);
    EXPECT_EQ(r.version, 70u);
    EXPECT_EQ(r.id_high, 0x0f);
    EXPECT_EQ(r.id_low, 1u);
    EXPECT_EQ(r.position, (std::array<float, 3>{1, 2, 3}));
    const std::array<std::array<std::int64_t, 4>, 3> items{{{7, 2, 3, 4}, {-1, 0, 0, 0}, {5, 6, 7, 200}}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(r.items[i].weapon, items[i][0]) << i;
        EXPECT_EQ(r.items[i].copies, items[i][1]) << i;
        EXPECT_EQ(r.items[i].clips, items[i][2]) << i;
        EXPECT_EQ(r.items[i].slot_flag, items[i][3]) << i;
    }
    EXPECT_EQ(r.armour, 8u);
    EXPECT_EQ(r.armour_present, 9);
    EXPECT_EQ(r.collision, (std::array<std::uint32_t, 2>{10, 11}));
}

// A crate's owner: a terrain zone answers itself; a pair past the groups or
// the records, or a key no record has, answers none, even where the key
// would name a record; another record's key is refused by name.
TEST(PopulationCrates, TheOwnerIsATerrainZoneOrNone) {
    Population population;
    population.terrain_pieces = {{0x00010002u, "ground.wxm"}};
    tovik::PopulationObject gob;
    gob.id = 0x00020010u;
    population.objects = {gob};
    tovik::PopulationObject far_gob;
    far_gob.id = (300u << 16) | 1u;  // a key group 300 would make, truncated
    population.objects.push_back(far_gob);
    struct Case {
        std::int32_t group;
        std::uint32_t number;
        std::optional<std::uint32_t> owner;
    };
    for (const Case& c : {Case{1, 2, 0x00010002u}, Case{1, 3, std::nullopt}, Case{300, 1, std::nullopt},
                          Case{-1, 2, std::nullopt}, Case{1, 0x10000, std::nullopt}}) {
        EXPECT_EQ(play::crate_owner(population, c.group, c.number), c.owner) << c.group << ":" << c.number;
    }
    EXPECT_EQ(error_of([&] { play::crate_owner(population, 2, 0x10); }),
              "INV: a crate owner 131088 that is a population record but not a terrain zone "
              "(00173d60 on that object is not hosted)");
}

// The population's crates reach the session in record order, each under
// its record's ID at its position.
TEST(PopulationCrates, TheSessionHostsEveryInvRecordInOrder) {
    tovik::test::backpack_level::Level session;
    Population population;
    for (const std::uint32_t id : {0x00120034u, 0x00120035u}) {
        tovik::PopulationCrate crate;
        crate.id = id;
        crate.position = {5, static_cast<float>(id & 0xF), 0};
        for (tovik::PopulationCrateEntry& entry : crate.contents) entry.value_a = 0xFFFFFFFFu;
        crate.tail = {0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu};
        population.crates.push_back(crate);
    }
    EXPECT_EQ(play::construct_population_crates(session.s, population), (std::vector<std::uint64_t>{0, 1}));
    ASSERT_EQ(session.s.backpacks().size(), 2u);
    namespace bf = tovik::backpack_field;
    EXPECT_EQ(tovik::backpack_field_u32(session.s.backpacks()[0].object, bf::kObjectId), 0x00120034u);
    EXPECT_EQ(tovik::backpack_field_u32(session.s.backpacks()[1].object, bf::kObjectId), 0x00120035u);
    EXPECT_EQ(session.s.backpacks()[1].crate, 1);
}

// The combat set-up's crates: one line each in record order, with the
// pistol loaded/reserve, the armour, the owner and its zone membership; the
// crate a terrain zone owns is answered as a zone member, the one without
// an owner is not.
TEST(PopulationCrates, TheSetUpLinesNameItemsOwnersAndZoneMembers) {
    tovik::test::backpack_level::Level session;
    Population population;
    population.terrain_pieces = {{0x00010002u, "ground.wxm"}};
    tovik::PopulationCrate owned;
    owned.id = 0x00120034u;
    owned.position = {5, 4.5f, 0};
    for (tovik::PopulationCrateEntry& entry : owned.contents) entry.value_a = 0xFFFFFFFFu;
    owned.contents[1] = {3, 1, 2, 0};  // one pistol, two clips
    owned.tail = {25, 1, 1, 2};        // armour 25; owned by the terrain zone (1, 2)
    tovik::PopulationCrate loose = owned;
    loose.id = 0x00120035u;
    loose.position = {-1, 0, 2};
    for (tovik::PopulationCrateEntry& entry : loose.contents) entry.value_a = 0xFFFFFFFFu;
    loose.tail = {0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu};
    population.crates = {owned, loose};
    std::ostringstream out;
    EXPECT_EQ(play::build_level_crates(session.s, population, out), (std::vector<std::uint32_t>{0x00120034u}));
    ASSERT_EQ(session.s.backpacks().size(), 2u);
    const auto box = [&](std::size_t n) {
        const std::optional<std::uint64_t>& b = session.s.backpacks()[n].box;
        return b ? std::to_string(*b) : std::string("none");
    };
    EXPECT_EQ(out.str(),
              "Crate 1179700 (INV: 00257f30, list 00257620) at (5, 4.5, 0): item 3 (10/10) armor 25/25; "
              "owner 65538, +2d 1; hotbox " + box(0) + "; zone member of terrain 65538 (00173d60)\n"
              "Crate 1179701 (INV: 00257f30, list 00257620) at (-1, 0, 2):; owner 0, +2d 1; hotbox " + box(1) +
                  "\n"
              "Crates: 2 INV: records hosted\n");
    EXPECT_NE(box(0), "none") << "every crate has its pickup box";

    // The tracker takes the owned crate into its zone, by its collision pair.
    EXPECT_EQ(play::crate_zone_reference(owned), (std::optional<tovik::PopulationReference>{{1, 2}}));
    EXPECT_EQ(play::crate_zone_reference(loose), std::nullopt);
}

// The level's fire zones reach the throws switched off, each a box between
// its record's corners that burns its rate x 10 a second; a terrain zone
// that lists one switches it on while present and off again when it goes,
// with a line each, and a change that names no fire zone does nothing.
TEST(ZonePresence, FireZonesBurnOnlyWhileTheirZoneIsPresent) {
    tovik::test::backpack_level::Level session(
        [](tovik::CombatPlayConfig& c) { tovik::test::linked_level::with_throws(c); });
    Population population;
    population.fire_zones = {{0x00090002u, {-10, 0, -1}, {-7, 4, 3}, 6.0f, {{1, 2}}},
                             {0x00090003u, {0, 0, 0}, {1, 1, 1}, 2.0f, {}}};
    std::ostringstream out;
    tovik::CombatThrows& throws = *session.s.combat_throws();
    play::register_level_fire_zones(throws, population, out);
    EXPECT_EQ(out.str(), "Fire zones: 2 FIR: zones registered (00261df0 while present and enabled)\n");
    const tovik::FireZone* fire = throws.fire_zone(0x00090002u);
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->center, (tovik::CombatPoint{-8.5f, 2.0f, 1.0f, 0.0f}));
    EXPECT_EQ(fire->half_extents, (tovik::CombatPoint{1.5f, 2.0f, 2.0f, 0.0f}));
    EXPECT_EQ(fire->damage_rate, 60);
    EXPECT_EQ(fire->active, 1);
    ASSERT_NE(throws.fire_zone(0x00090003u), nullptr);
    EXPECT_EQ(throws.fire_zone(0x00090003u)->damage_rate, 20);
    const auto on = [&](std::uint32_t id) {
        return std::pair{throws.fire_zone(id)->on, throws.fire_object_facts(id)->on};
    };
    EXPECT_EQ(on(0x00090002u), (std::pair<std::uint8_t, std::uint8_t>{0, 0}));

    // The switch says nothing: the zone report names the fire zones.
    struct Case {
        ZonePresenceChanges changes;
        std::uint8_t first, second;
    };
    for (const Case& c : {
             Case{{{0x00090002u, true, false}, {0x00050001u, true, false}}, 1, 0},
             Case{{{0x00090003u, true, false}}, 1, 1},
             Case{{{0x00090002u, false, true}}, 0, 1},
             Case{{{0x00050001u, false, false}}, 0, 1},
         }) {
        play::apply_to_throws(c.changes, &session.s);
        EXPECT_EQ(on(0x00090002u), (std::pair<std::uint8_t, std::uint8_t>{c.first, c.first}));
        EXPECT_EQ(on(0x00090003u), (std::pair<std::uint8_t, std::uint8_t>{c.second, c.second}));
    }

    // A record whose key the session's own effect objects take, or whose
    // rate or corners the console's arithmetic cannot hold, is refused by
    // its ID.
    struct Bad {
        tovik::PopulationFireZone record;
        const char* error;
    };
    for (const Bad& bad : {
             Bad{{0xE00001u, {0, 0, 0}, {1, 1, 1}, 1.0f, {}},
                 "FIR: fire zone 14680065: Combat throws: FIR: zone key 14680065 collides with the session's "
                 "effect object keys"},
             Bad{{0x00090004u, {0, 0, 0}, {1, 1, 1}, 1e30f, {}},
                 "FIR: fire zone 589828: Actor burning: cvt.w.s outside the integer range"},
             Bad{{0x00090005u, {3e38f, 0, 0}, {3e38f, 1, 1}, 1.0f, {}},
                 "FIR: fire zone 589829: Actor burning: nonfinite arithmetic"},
         }) {
        Population refused;
        refused.fire_zones = {bad.record};
        EXPECT_EQ(error_of([&] { play::register_level_fire_zones(throws, refused, out); }), bad.error);
    }

    // Without a session, or a session without throws, nothing happens.
    play::apply_to_throws({{0x00090002u, true, false}}, nullptr);
    tovik::test::backpack_level::Level plain;
    play::apply_to_throws({{0x00090002u, true, false}}, &plain.s);
    EXPECT_EQ(plain.s.combat_throws(), nullptr);
}

}  // namespace zone_presence_test
