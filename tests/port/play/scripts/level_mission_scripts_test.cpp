/*
 * Checks how a level's mission scripts are set up, started and reported. Most tests build a Level,
 * which writes the scripts to a disc image in a temporary folder and places a player in an actor
 * world; set_up_mission_scripts turns that into a host, a script world, lifts and generators, and
 * start_mission_level then runs the level start. Tests that need the image are skipped when the
 * ISO tools are missing, while the rest call single builders or report functions on hand-made
 * data. Much of the result is read from the printed report, so the order of its lines is checked
 * too. Changes to the population or options must come before set_up.
 */
#include "level_mission_scripts.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "error_text.h"
#include "iso_fixture.h"
#include "level_disc_scripts.h"
#include "level_frame_loop.h"
#include "level_npc_figures.h"
#include "level_partner.h"
#include "localization.h"
#include "npc_ai_system.h"
#include "play_options.h"
#include "play_script_bindings.h"
#include "script_image_writer.h"
#include "script_reports.h"
#include "solo_actor_simulation.h"
#include "temp_dir.h"

namespace level_mission_scripts_test {
namespace {

using tovik::Population;
using tovik::PopulationObject;
using tovik::PopulationReference;
using tovik::test::error_of;
namespace fixture = tovik::level_disc_fixture;

// A key holds the kind in its upper 16 bits and the number in its lower 16. Reports print keys in
// decimal, so this lift is 1 * 65536 + 3 = 65539, the door 65537, the mover 65538 and the box
// 131080.
constexpr std::uint32_t kLift = 0x00010003;   // GOB 1:3, a lift
constexpr std::uint32_t kRelay = 0x00010005;  // GOB 1:5, an object without a model
constexpr std::uint32_t kDoor = 0x00010001;   // GOB 1:1, a door
constexpr std::uint32_t kMover = 0x00010002;  // GOB 1:2, a pathed object
constexpr std::uint32_t kBox = 0x00020008;    // BOX 2:8, the lift's call box

// Splits a key into the two halves a population link stores: 0x00010003 becomes {1, 3}. For the
// keys used here population_link_key is the way back.
PopulationReference link_to(std::uint32_t key) {
    return {key >> 16, key & 0xFFFF};
}

PopulationObject level_object(std::uint32_t kind, std::uint32_t id, std::string model = "a.wxm") {
    PopulationObject object;
    object.kind = kind;
    object.id = id;
    object.model = std::move(model);
    // The identity matrix, so an object stands unrotated.
    object.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Movers and lifts need a path. Its two points, 4 apart on the third axis, are what the lift
    // report counts as "2 floors", and there is one rotation for each point.
    if (kind == 2 || kind == 3) {
        object.path_mode = 1;
        object.path_points = {{0, 0, 0}, {0, 0, 4}};
        object.path_rotations = {{0, 0, 0, 1}, {0, 0, 0, 1}};
        object.path_speed = 1;
    }
    return object;
}

// A lift with two floors, a door and a pathed object linked to it, and a
// call box relayed through an object without a model.
Population lift_population() {
    Population population;
    tovik::PopulationNpc player;
    player.id = 0x00030000;
    population.npcs = {player};
    PopulationObject lift = level_object(3, kLift);
    // The last link, {9, 1}, names no object of this population. It is still counted in "3 links"
    // and kept as key 0x00090001, but gets no report line of its own.
    lift.references_a = {link_to(kDoor), link_to(kMover), {9, 1}};
    PopulationObject relay = level_object(5, kRelay, "no_wxm");
    // The second link is all ones, which names no key. The number of links matters: with the last
    // one removed the relay no longer leads to the lift, as the refusal test shows.
    relay.references_a = {link_to(kLift), {0xFFFFFFFFu, 0xFFFFFFFFu}, link_to(kDoor)};
    PopulationObject door = level_object(1, kDoor);
    // The position is checked later through the lift's door extras, where element 9 is this x of
    // 1.
    door.position = {1, 2, 3};
    // The refusal test changes these objects by index, so the lift must stay 0, the relay 1 and
    // the door 2.
    population.objects = {lift, relay, door, level_object(2, kMover)};
    tovik::PopulationHotbox box;
    box.type = 8;
    box.id = kBox;
    // The box points at the relay and not at the lift, so finding it as the lift's recipient box
    // means following two links.
    box.links = {link_to(kRelay)};
    population.hotboxes = {box};
    return population;
}

// The level's scripts and pools on a disc, a player in an actor world.
struct Level {
    // Members are built in this order and destroyed in reverse. player calls into actors, so it
    // must come after it, and the opened image goes away before the folder that holds it.
    tovik::test::TempDir dir;
    std::unique_ptr<tovik::disc_test::OpenImage> open;
    tovik::ActorWorld actors{tovik::SoloCollisionWorld{}};
    std::uint64_t player = actors.add_player({}, nullptr, std::nullopt, {}, true);
    tovik::play::PlayOptions options;
    Population population = lift_population();
    std::ostringstream out;

    Level() {
        // Has to be the same name the script files are made for below, as the setup is given only
        // the options and the image to find them.
        options.mission = "TESTLVL";
        // The pathed object init::StartLevel triggers.
        population.objects.push_back(fixture::triggered_pathed_object());
        const std::vector<tovik::disc_test::FixtureFile> files =
            fixture::mission_script_files("TESTLVL");
        open = std::make_unique<tovik::disc_test::OpenImage>(
            tovik::disc_test::make_iso(dir.path(), "scripts", files));
        // Without this box the lift's recipient box would not be hosted and set_up would fail.
        host_box(kBox);
    }
    // A box added at run time; its parameter is -1.
    void host_box(std::uint32_t id) {
        // The two corners come back in the lift's report line as (-1, -1, 0)..(1, 1, 2).
        actors.actor(player).add_object_box(static_cast<std::int32_t>(id), 7, {-1, -1, 0},
                                            {1, 1, 2});
    }
    std::unique_ptr<tovik::play::MissionScriptLevel> set_up() {
        // The 21 is the model's node count; it is found again as clip_bone_count and in the level
        // animations line.
        return tovik::play::set_up_mission_scripts(
            {open->image, options, population, actors, player, 21}, out);
    }
};

TEST(LevelMissionScripts, TheHostIsBuiltFromTheLevelsScriptsAndStartsTheLevel) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    Level level;
    tovik::PopulationGenerator always;
    always.id = 0x00040001;
    tovik::PopulationGenerator zoned = always;
    zoned.id = 0x00040002;
    // The two generators differ in this value and their IDs. 77 matches the terrain zone added
    // below, so this generator waits for its zone, while the other has no region and is made
    // present at the start.
    zoned.value_f = 77;
    level.population.generators = {always, zoned};
    level.population.terrain_zones = {{77, 0, {}, {}}};
    level.options.freed_ai_resend_skip = true;

    const auto made = level.set_up();
    ASSERT_NE(made->host, nullptr);
    EXPECT_EQ(made->host->scripts.size(), 2u);
    // Pointers are compared, not contents: the script world must work on the very lifts and
    // generators that the level owns, or changes made by scripts would not be seen by the level.
    EXPECT_EQ(made->world->lift_world(), &made->lifts.world);
    EXPECT_EQ(made->world->generator_world(), made->generators.get());
    EXPECT_TRUE(made->host->freed_ai_resend_skip);
    EXPECT_EQ(made->world->clip_bone_count, 21u);
    EXPECT_EQ(made->world->hotbox_enables.size(), 0u);  // the level has no type-5 box
    // Objects, the box and the generators are all known to the scripts by key. The player's NPC,
    // 0x00030000, is not in this set.
    EXPECT_EQ(made->known_object_keys,
              (std::set<std::uint32_t>{kDoor, kMover, kLift, kRelay, fixture::kTriggeredPathed,
                                       kBox, 0x00040001, 0x00040002}));

    // A light distance for vision mode 1 (1000.0f's bits, as the script
    // passes it) is reported before the start.
    made->host->fx_light_distances[1] = {0x447a0000u, true};
    tovik::play::start_mission_level(*made, level.options, level.out);
    // After the start the host is marked as started and the level's own script list is empty,
    // while the host held its two modules before it.
    EXPECT_TRUE(made->host->started);
    EXPECT_TRUE(made->scripts.empty());
    // present is 1 for the generator without a region and 0 for the one tied to zone 77, which
    // matches the single generator counted in the report below.
    EXPECT_EQ(made->generators->find(0x00040001)->present, 1);
    EXPECT_EQ(made->generators->find(0x00040002)->present, 0);
    // init::StartLevel's StartGlobalTimer and SetPlayerWeapons stay deferred:
    // no HUD timers and no combat session here.
    EXPECT_EQ(level.out.str(),
              "Material properties (init::preload): 0 rows\n"
              "Lift 65539 (ElevatorGOBJ 00215700): 2 floors, 1 recipient boxes 131080 (param -1, "
              "(-1, -1, 0)..(1, 1, 2))\n"
              "Lift 65539: link 65537 (GOB kind 1) gets +6c = the lift (00216c50); 00218200 "
              "carries its root (vt+94 003cde00 / 004d9360 -> 003cea10 mode 2)\n"
              "Lift 65539: link 65538 (GOB kind 2) gets +6c = the lift (00216c50), its path "
              "points parented (00218ea0)\n"
              "Lift 65539: 3 links, 1 door extras\n"
              "Generators: 2 (GEN:) for the Generator natives; 0 spawn node IDs not population "
              "nodes; prelogic 0021f0a0 and spawn check 0021edf0 ticked after the actors\n"
              "Pathed objects: 2 (GOB kind 2) for SetSpeed/SetPos/GetPos; their update 00216c60 "
              "runs every frame\n"
              "Freed-AI resend skip (port-only aid, 132ms3): ResendNewAwarenessMessage on a "
              "deleted NPC takes word +50 as 0\n"
              "Vision light distance (game::setFxLightDist 0025e460): mode 1 +24 1148846080\n"
              "Level animations: 0 appended, 0 skipped, model nodes 21\n"
              "Generators present for good (no region object, 002214b0): 1\n"
              "Mission scripts: 2 modules, level started; 12 native calls (2 deferred); mission "
              "cue 9\n"
              "Team relations: 0 cells changed from the defaults\n");
    // The door's placement and the pathed object's parent are the lift's.
    EXPECT_EQ(made->lifts.door_extras.at(kLift).at(kDoor)[9], 1.0f);
    // Link keys keep the order of the lift's links and include the one that names no object.
    EXPECT_EQ(made->lifts.link_keys.at(kLift),
              (std::vector<std::uint32_t>{kDoor, kMover, 0x00090001}));
}

// The script NPCs of the level load answer the script world, connect to
// the host at the level start and take the player's hotbox links: a link to
// a generator that no script takes switches the generator itself.
// In the frame loop the script world takes each step's frame before the
// world step, and the script report after it prints what a delivery made
// the scripts do: here the player's TimerExpiredMsg handler completing the
// exit objective.
TEST(LevelMissionScripts, TheFrameLoopStampsTheScriptWorldAndReportsEachStep) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    Level level;
    const auto made = level.set_up();
    // The start has to come first, because it leaves calls in the host's lists that the first
    // report below is meant to use up.
    tovik::play::start_mission_level(*made, level.options, level.out);
    tovik::play::FrameLoop loop(level.actors, level.player, level.out);
    // Adds the script_clock and script_report stages to the loop; they cannot be run by name
    // before this.
    tovik::play::attach_mission_scripts(*made, loop);
    loop.frame = 7;
    tovik::play::FrameStageCall call{loop};
    // Copies the loop's frame into the script world, so a script that runs during the step works
    // with the current frame number.
    loop.stages.run("script_clock", call);
    EXPECT_EQ(made->world->frame, 7u);
    loop.stages.run("script_report", call);  // the level start's calls
    // Drops the text of the setup, the start and the first report, so the comparison below sees
    // nothing but the delivery.
    level.out.str("");
    // The receiver printed as 196608 is 0x00030000, the player's NPC.
    EXPECT_TRUE(made->host->deliver_timer_expired(0));
    // The message was delivered while the loop stood at 7, yet the lines say frame 8: the report
    // stamps records with the loop's frame at the time it prints them.
    loop.frame = 8;
    loop.stages.run("script_report", call);
    loop.stages.run("script_report", call);  // each record once
    EXPECT_EQ(level.out.str(),
              "Script frame 8 [TimerExpiredMsg -> 196608] game::GetObjectiveManager() = \"object "
              "0:0\"\n"
              "Script frame 8 [TimerExpiredMsg -> 196608] GetObjective(\"object 0:0\", 1) = "
              "\"object 1:1\"\n"
              "Script frame 8 [TimerExpiredMsg -> 196608] game::GetObjectiveManager() = \"object "
              "0:0\"\n"
              "Script frame 8 [TimerExpiredMsg -> 196608] Succeed(\"object 0:0\", \"object "
              "1:1\")\n"
              // Without a HUD the PDA message waits.
              "Script frame 8 [TimerExpiredMsg -> 196608] game::AddPDAQuip(\"Kerr\", \"At the "
              "gate\") (deferred)\n"
              "Objective 1 succeeded at frame 8: 1/1 complete, threshold 23, notification "
              "\"OBJ_EXIT\", voice action 9_23_1 (not delivered) (notifications not "
              "delivered)\n");  // no sound layer and no HUD here
}

TEST(LevelMissionScripts, TheScriptNpcsServeTheWorldAndTakeTheHotboxLinks) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    Level level;
    tovik::PopulationGenerator generator;
    generator.id = 0x00040001;
    generator.byte_b = 1;
    level.population.generators = {generator};
    // This guard is in the population but is not given to the script NPCs, which makes it the
    // example of an NPC nobody hosts.
    tovik::PopulationNpc guard;
    guard.id = 0x00030001;
    level.population.npcs.push_back(guard);
    tovik::NpcAiSystem ai;
    // Declared before made, so it is destroyed after it; the setup below receives only its
    // address.
    tovik::ActorWorldScriptNpcs npcs(level.actors, ai, level.player);

    const auto made = tovik::play::set_up_mission_scripts(
        {level.open->image, level.options, level.population, level.actors, level.player, 21, &npcs},
        level.out);
    EXPECT_EQ(made->world->script_npcs(), &npcs);
    // An NPC the script NPCs do not hold has no actor for the world.
    ASSERT_TRUE(made->world->npc_actor_key);
    // An empty result, not an exception, is the answer for an NPC that is in the population but
    // has no actor.
    EXPECT_EQ(made->world->npc_actor_key(guard.id), std::nullopt);

    tovik::play::start_mission_level(*made, level.options, level.out);
    const std::string text = level.out.str();
    // The line about hotbox link messages must stand between these two others. The report of the
    // first test has no such line, because no script NPCs were passed there.
    EXPECT_NE(text.find("Level animations: 0 appended, 0 skipped, model nodes 21\n"
                        "Hotbox link messages: 0 load-time DisableMsgs to the NPC actors, 0 to "
                        "generators, 0 to sound objects, 0 to InteractGOBJs\n"
                        "Generators present for good"),
              std::string::npos)
        << text;
    // The generator is enabled after the start, so the first link has something to switch off.
    EXPECT_EQ(made->generators->find(generator.id)->enabled, 1);
    // The second field is the target and the third the switch: 0 disables the generator and 1
    // enables it again.
    npcs.route_hotbox_link({0, static_cast<std::int32_t>(generator.id), 0, -1, 0});
    EXPECT_EQ(made->generators->find(generator.id)->enabled, 0);
    npcs.route_hotbox_link({0, static_cast<std::int32_t>(generator.id), 1, -1, 0});
    EXPECT_EQ(made->generators->find(generator.id)->enabled, 1);
    // A link the level's sound object link takes goes nowhere else.
    std::vector<std::pair<std::uint32_t, bool>> sound_links;
    // Returning true means the link has been taken, and false lets it go on to the other
    // receivers. The handler is set after the start and still applies to the next link.
    made->sound_object_link = [&sound_links](std::uint32_t target, bool enable) {
        if (target != 0x00080009u) return false;
        sound_links.emplace_back(target, enable);
        return true;
    };
    npcs.route_hotbox_link({0, 0x00080009, 0, -1, 0});
    // With the sound handler in place a generator link still reaches its generator: the handler
    // refuses the target, so sound_links holds one entry and enabled drops to 0.
    npcs.route_hotbox_link({0, static_cast<std::int32_t>(generator.id), 0, -1, 0});
    EXPECT_EQ(sound_links, (std::vector<std::pair<std::uint32_t, bool>>{{0x00080009u, false}}));
    EXPECT_EQ(made->generators->find(generator.id)->enabled, 0);
    npcs.route_hotbox_link({0, static_cast<std::int32_t>(generator.id), 1, -1, 0});
    struct Case {
        std::uint32_t target;
        std::string error;
    };
    // A link that finds no receiver ends in an error that gives the target's key in decimal,
    // 196609 for the guard and 65537 for the door, and is not dropped silently.
    for (const Case& c : {Case{guard.id, "Script NPCs: NPC 196609 is not hosted"},
                          Case{kDoor,
                               "Hotbox link message to 65537: its receiver (a pathed object or an "
                               "InteractGOBJ) is not built into this version yet"}}) {
        EXPECT_EQ(error_of([&] {
                      npcs.route_hotbox_link({0, static_cast<std::int32_t>(c.target), 1, -1, 0});
                  }),
                  c.error);
    }
}

TEST(LevelMissionScripts, TheTuningReadersReadTheHostsEngineVariables) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    Level level;
    const auto made = level.set_up();
    tovik::ScriptContext& context = made->host->context;
    // Reads the values through the host's script context, so they are those the scripts themselves
    // would see.
    const tovik::play::ScriptTuningReaders tuning = tovik::play::read_script_tuning(context);
    EXPECT_EQ(tuning.player_aim_time, 1.0f);
    EXPECT_EQ(tuning.global_npc_skill, 1.0f);
    EXPECT_EQ(tuning.npc_damage_aim_threshold, 0.9f);
    EXPECT_EQ(tuning.npc_ammunition_range, std::make_pair(0.05f, 0.3f));
    // A name that was never defined and a variable that holds something other than a number are
    // kept apart by their messages. The second case needs a text variable, which is defined next.
    EXPECT_EQ(error_of([&] { tovik::play::read_script_float(context, "game::NoSuchValue"); }),
              "Unknown engine variable: game::NoSuchValue");
    context.define_engine_variable("game::Banner", tovik::Value{std::string("text")}, std::nullopt);
    EXPECT_EQ(error_of([&] { tovik::play::read_script_float(context, "game::Banner"); }),
              "Engine variable game::Banner holds no number");
}

// The port's own NPCs join the scripts as spawned NPCs: partner 1 only when
// derived for the port (wearing an authored record it is that record's NPC
// already), the remote humans and the further partners.
TEST(LevelMissionScripts, ThePortsNpcsJoinTheScriptsAsSpawnedNpcs) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    using Kind = tovik::play::LevelNpcFigure::Kind;
    // Fills in just the fields the registration is tested on. identity is what the partner records
    // refer to, id is what the scripts see, and actor is the number the host stores for it.
    const auto figure = [](Kind kind, std::uint64_t identity, std::uint32_t id,
                           std::optional<std::uint64_t> actor) {
        auto made = std::make_shared<tovik::play::LevelNpcFigure>();
        made->kind = kind;
        made->identity = identity;
        made->actor_id = id;
        made->actor = actor;
        return made;
    };
    // The first figure is an ordinary NPC and must not be registered. The empty pointer at the end
    // has to be skipped without being read.
    const std::vector<std::shared_ptr<tovik::play::LevelNpcFigure>> figures = {
        figure(Kind::npc, 1, 0x00030001, 1), figure(Kind::partner, 2, 0x04030000, 2),
        figure(Kind::remote_human, 3, 0x02030000, 3), figure(Kind::partner, 4, 0x03030000, 4),
        nullptr};
    for (const bool derived : {true, false}) {
        SCOPED_TRACE(derived);
        Level level;
        const auto made = level.set_up();
        tovik::play::LevelPartnerRecords partners;
        // These numbers are identities from the list above: 2 is the partner, 3 the remote human,
        // 4 a further partner, and 5 has no figure.
        partners.partner = 2;
        partners.partner_derived = derived;
        partners.remote_humans = {{1, 3}};
        // Partner 3 has no figure (it had no parts).
        partners.further_identities = {4, 5};
        tovik::play::register_port_npcs(*made->host, partners, figures);
        std::set<std::uint32_t> expected = {0x02030000, 0x03030000};
        // Partner 1 is registered before the remote human. That shows in the repeated call below,
        // which stops at the first known ID: 67305472 (0x04030000) when derived, otherwise
        // 33751040 (0x02030000).
        if (derived) expected.insert(0x04030000);
        EXPECT_EQ(made->host->objects.spawned_npcs, expected);
        // The host must store the actor of the matching figure: 0x03030000 belongs to identity 4,
        // whose actor is 4.
        EXPECT_EQ(made->host->spawned_npc_actors.at(0x03030000), 4u);
        // A second registration of the same NPC is refused by the host.
        EXPECT_EQ(error_of([&] {
                      tovik::play::register_port_npcs(*made->host, partners, figures);
                  }),
                  derived ? "Spawned NPC ID already registered: 67305472"
                          : "Spawned NPC ID already registered: 33751040");
    }
}

// A mod's [tohit] values land in the scripts' game::ToHit as floats; the
// other tables' entries and fields the table does not know are left out.
TEST(LevelMissionScripts, ModToHitValuesReplaceTheScriptsToHitTuning) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    Level level;
    const auto made = level.set_up();
    tovik::EngineStruct& to_hit = made->host->to_hit;
    // A field holds its float as raw 32-bit contents, so it has to be reinterpreted and not
    // converted; a plain conversion would turn the bits of 0.25 into a huge number.
    const auto value_of = [&](const char* field) {
        return std::bit_cast<float>(std::get<std::uint32_t>(to_hit.field(field).value));
    };
    // Read before the overrides are applied, as the check that a field no entry names keeps its
    // value.
    const float kneel = value_of("kneelAccFactor");
    // Two of the four entries count. The weapon entry uses the same field name with 9 and comes
    // after the 0.25, so ignoring the table name would show up as 9. Both accepted values are
    // exact in binary, which allows comparing for equality.
    const std::vector<tovik::DataOverrideEntry> overrides = {
        {{"tohit", "", "runAccFactor", 0.25, "a.ini", 1}, "A"},
        {{"weapon", "pistol", "runAccFactor", 9, "a.ini", 2}, "A"},
        {{"tohit", "", "noSuchFactor", 3, "a.ini", 3}, "A"},
        {{"tohit", "", "npcNearDist", 12.5, "b.ini", 1}, "B"},
    };
    EXPECT_EQ(tovik::play::apply_mod_to_hit(to_hit, overrides), 2u);
    EXPECT_EQ(value_of("runAccFactor"), 0.25f);
    EXPECT_EQ(value_of("npcNearDist"), 12.5f);
    EXPECT_EQ(value_of("kneelAccFactor"), kneel);
    // No entries means no change and a count of 0.
    EXPECT_EQ(tovik::play::apply_mod_to_hit(to_hit, {}), 0u);
}

// The records a frame of the scripts leaves in the host's lists.
void record_a_frame(tovik::MissionScriptHost& host) {
    // The last flag tells whether the call was served: true prints it plainly, false adds
    // "(deferred)". The optional result before it is printed as "= 0" when present and left out
    // when empty.
    host.mission_calls.push_back(
        {"init::StartLevel", "game::StartTimer(float)", {"30"}, std::nullopt, true});
    host.mission_calls.push_back(
        {"init::StartLevel", "game::Deferred", {}, std::string("0"), false});
    // The fields reappear in one report line: counted and succeeded as "2/3 complete",
    // progress_cue as "threshold 2", the two texts as notifications in their order, and the cue
    // {9, 4, 1} as voice action 9_4_1.
    tovik::ObjectiveOutcomeRecord outcome;
    outcome.id = 12;
    outcome.success = true;
    outcome.counted = 3;
    outcome.succeeded = 2;
    outcome.progress_cue = 2;
    outcome.elements = {std::string("Gate open"), std::string("Go on"),
                        tovik::ObjectiveVoiceCue{9, 4, 1}};
    outcome.cues_played = true;
    host.objective_natives.outcome_log().push_back(outcome);
    // The objective native takes its argument types from a script's function table, so a minimal
    // script that declares this one native has to be built first.
    tovik::test::ScriptBuilder builder;
    builder.native("game::AddObjective", {tovik::kTypeStrictText}, tovik::kTypeNone);
    const tovik::Script script = builder.build();
    host.objective_natives.add_awards_objective(script, script.functions.at(0),
                                                {tovik::Value{std::string("OBJ_EXIT")}});
    // One label with text and one without: the empty optional is printed as unresolved and must
    // not be mistaken for an empty text.
    host.display_labels.push_back({"L_TEST", std::string("The test level")});
    host.display_labels.push_back({"L_NONE", std::nullopt});
    host.unresolved_labels.push_back({"SetMenuLabel 00228940", "OBJ_NONE"});
    host.objective_natives.markers().add_text_marker(70, 5, std::string("exit"));
    // The first change ends with item index 4, one added and one held. The second has index -1,
    // reported as "not registered", and its last field names the NPC, printed as 196609; a 0 there
    // prints no NPC.
    host.item_changes.push_back({"key_red", 4, 1, 1, 1, false, 0});
    host.item_changes.push_back({"key_blue", -1, 2, 0, 0, true, 0x00030001});
}

TEST(LevelMissionScripts, TheScriptReportsPrintEveryRecordOnce) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    Level level;
    const auto made = level.set_up();
    tovik::MissionScriptHost& host = *made->host;
    // Remembers how far each list has been printed. It has to be kept from call to call, since a
    // new cursor would print the old records again.
    tovik::play::ScriptReportCursor cursor;
    std::ostringstream quiet;
    // The level has been set up but not started, so there is nothing to report yet and not even a
    // heading may appear.
    tovik::play::print_script_frame_report(host, cursor, 3, quiet);
    EXPECT_EQ(quiet.str(), "");

    record_a_frame(host);
    std::ostringstream out;
    tovik::play::print_script_frame_report(host, cursor, 4, out);
    const auto markers = host.objective_natives.marker_events();
    // Has to stop the test on failure, because markers[0] is read while the expected text is put
    // together. The marker's name and label are taken from the event, so this test does not fix
    // how they are chosen.
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(
        out.str(),
        "Script frame 4 [init::StartLevel] game::StartTimer(30)\n"
        "Script frame 4 [init::StartLevel] game::Deferred() = 0 (deferred)\n"
        "Objective 12 succeeded at frame 4: 2/3 complete, threshold 2, notification "
        "\"Gate open\", notification \"Go on\", voice action 9_4_1 (00245400, delivered) "
        "(notifications not delivered)\n"
        "Progression objective \"OBJ_EXIT\" (index 0) added at frame 4\n"
        "Display label \"L_TEST\" at frame 4: \"The test level\" (00242b00 ticker notice)\n"
        "Display label \"L_NONE\" at frame 4: unresolved, no notification\n"
        "Objective label \"OBJ_NONE\" of SetMenuLabel 00228940 at frame 4: not in the string "
        "pools, the key shown in its place\n"
        "HUD objective marker added for 70 (kind 1, SetMapObject of objective 5) at frame "
        "4: \"" +
            markers[0].marker.name + "\"" +
            (markers[0].marker.label.empty() ? "" : " cue \"" + markers[0].marker.label + "\"") +
            " (1 listed)\n"
            "Item \"key_red\" addition of 1 at frame 4: added 1, now 1\n"
            "Item \"key_blue\" removal of 2 at frame 4 (NPC 196609): not registered, no change\n");

    // Nothing is printed twice.
    std::ostringstream again;
    // Two different report functions share one cursor, so what the frame report has printed must
    // not come back through the objective report either.
    tovik::play::print_objective_state_report(host, cursor, "level start", again);
    tovik::play::print_script_frame_report(host, cursor, 5, again);
    EXPECT_EQ(again.str(), "");
}

TEST(LevelMissionScripts, ZoneReportsCountTheSwitchAndNameTheObjectsWithPresence) {
    tovik::play::ZoneReportObjects objects;
    objects.pathed_objects = {kMover};
    objects.generators = {0x00040001};
    objects.fire_zones = {0x00050001};
    objects.hosted_hotboxes = {kBox, 0x00020009};
    // Says that kBox is present and 0x00020009 is not, which gives "1 of 2 hosted hotboxes not
    // present".
    objects.present = [](std::uint32_t box) { return box == kBox; };
    struct Case {
        const char* what;
        tovik::play::ZoneActivation activation;
        std::string lines;
    };
    // Each change is a key, whether it became present, and whether that was forced. The first case
    // has two present and one absent, hence 2 activations and 1 deactivation, and one forced entry
    // is enough for "(forced)". The keys 1 to 4 of the second case are in none of the lists, so
    // they are counted but not named.
    const std::vector<Case> cases = {
        {"objects of every named kind",
         {2, {{kMover, true, true}, {0x00040001, false, false}, {0x00050001, true, false}}},
         "Zone at level start: terrain 2, 2 activations, 1 deactivations (forced); 1 of 2 hosted "
         "hotboxes not present (kept present by the solo host)\n"
         "Zone presence: pathed object 65538 present (+2d set)\n"
         "Zone presence: generator 262145 absent (+2d clear)\n"
         "Zone presence: fire zone 327681 present (+2d set)\n"},
        {"other objects print only the summary",
         {7, {{1, true, false}, {2, true, false}, {3, true, false}, {4, false, false}}},
         "Zone at level start: terrain 7, 3 activations, 1 deactivations; 1 of 2 hosted hotboxes "
         "not present (kept present by the solo host)\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        tovik::play::print_zone_activation_report(c.activation, objects, "at level start", out);
        EXPECT_EQ(out.str(), c.lines) << c.what;
    }
}

TEST(LevelMissionScripts, LiftsRefuseWhatTheyCannotServe) {
    // change edits a fresh population before the lifts are built. An empty error means the build
    // must succeed, and then lift_line is compared with the start of the output.
    struct Case {
        const char* what;
        std::function<void(Population&)> change;
        bool host_box;
        std::string error;
        std::string lift_line;  // when no error
    };
    const std::vector<Case> cases = {
        {"a recipient box the player does not host", [](Population&) {}, false,
         "Lift 65539's recipient box 131080 (001734d0) is not hosted", ""},
        {"a link to another lift",
         [](Population& p) {
             // Turns the door into a second lift with a path of its own, copied from the first, so
             // that the link between the two lifts is what gets refused.
             p.objects[2].kind = 3;
             p.objects[2].path_points = p.objects[0].path_points;
             p.objects[2].path_rotations = p.objects[0].path_rotations;
         },
         true,
         "Lift 65539: link 65537 of GOB kind 3: its vt+94 / 004d9360 handling (00218200) is not "
         "hosted",
         ""},
        {"one ID twice", [](Population& p) { p.objects.push_back(p.objects[0]); }, true,
         "ElevatorWorld: lift 65539 registered twice", ""},
        {"a relay of two links serves no lift",
         [](Population& p) { p.objects[1].references_a.pop_back(); }, false, "",
         "Lift 65539 (ElevatorGOBJ 00215700): 2 floors, 0 recipient boxes\n"},
    };
    // Population, actors and paths are made anew for each case, so a failed build cannot affect
    // the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Population population = lift_population();
        c.change(population);
        tovik::ActorWorld actors{tovik::SoloCollisionWorld{}};
        const std::uint64_t player = actors.add_player({}, nullptr, std::nullopt, {}, true);
        if (c.host_box)
            actors.actor(player).add_object_box(static_cast<std::int32_t>(kBox), 7, {0, 0, 0},
                                                {1, 1, 1});
        tovik::PathWorld paths{tovik::PathWorld::kLevelQueueLimit};
        // Movers are registered before the lifts are built, as the lift is linked to one and takes
        // over its path points.
        for (const PopulationObject& object : population.objects) {
            if (object.kind == 2) paths.register_receiver(object);
        }
        tovik::play::LevelLifts lifts;
        std::ostringstream out;
        // The result is empty when nothing was thrown. In the relay case the box is not hosted and
        // there is still no error, because no box leads to the lift any more and "0 recipient
        // boxes" are looked up.
        const std::string error = error_of([&] {
            tovik::play::build_level_lifts(lifts, population, actors.actor(player).hotboxes(),
                                           paths, out);
        });
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            // Compares just the beginning, so the lines about the links that follow are left to
            // the first test.
            EXPECT_EQ(out.str().substr(0, c.lift_line.size()), c.lift_line);
        }
    }
}

TEST(LevelMissionScripts, ALevelWithoutLiftsPrintsNoLiftLine) {
    Population population;
    tovik::PathWorld paths{tovik::PathWorld::kLevelQueueLimit};
    tovik::HotboxRegistry boxes;
    tovik::play::LevelLifts lifts;
    std::ostringstream out;
    // An empty population and an empty registry are valid input: the build returns without
    // printing a heading and leaves no lift entries.
    tovik::play::build_level_lifts(lifts, population, boxes, paths, out);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(lifts.world.entries().empty());
}

TEST(LevelMissionScripts, GeneratorsPresentForGoodAndTheirRegions) {
    tovik::play::MissionScriptLevel level;
    Population population;
    tovik::PopulationGenerator generator;
    generator.id = 0x00040001;
    // The region value is the key of an object that the level knows, and there is no terrain zone
    // with that ID. Such a region is refused, not treated as absent.
    generator.value_f = kLift;
    population.generators = {generator};
    // No disc or host is needed here: the level is given by hand the population, the generators
    // and the known keys. It holds the population by pointer, so the edit below is seen through
    // it.
    level.population = &population;
    level.generators = std::make_unique<tovik::GeneratorWorld>(population);
    level.known_object_keys = {kLift, generator.id};
    EXPECT_EQ(error_of([&] { tovik::play::mark_generators_present_for_good(level); }),
              "Generator 262145: its region 65539 is a population record but not a terrain zone "
              "(00173d60 on that object is not hosted)");
    // 12 is neither a known key nor a terrain zone, so the generator counts as having no region:
    // it is marked present and the call returns 1.
    population.generators[0].value_f = 12;
    EXPECT_EQ(tovik::play::mark_generators_present_for_good(level), 1u);
    EXPECT_EQ(level.generators->find(generator.id)->present, 1);
}

TEST(LevelMissionScripts, TeamRelationsListTheCellsThatDifferFromTheDefaults) {
    tovik::TeamTable table{};
    tovik::default_team_table(table);
    EXPECT_EQ(tovik::play::team_relations_line(table),
              "Team relations: 0 cells changed from the defaults");
    // Relations have a direction, so setting 0 against 1 changes one cell and leaves 1 against 0
    // alone. A new enmity is printed as "0->1" and a removed one as "4-/>0"; both count because
    // they differ from the default table.
    tovik::set_team_enemy(table, 0, 1, true);
    tovik::set_team_enemy(table, 4, 0, false);
    EXPECT_EQ(tovik::play::team_relations_line(table),
              "Team relations: 2 cells changed from the defaults: 0->1, 4-/>0");
}

TEST(LevelMissionScripts, PopulationLinksNameKeysOnlyInRange) {
    EXPECT_EQ(tovik::play::population_link_key({1, 3}), 0x00010003u);
    // The largest link that still has a key. The first part may go up to 255 and the second up to
    // 65535; one more in either, as in the next two lines, gives no key instead of spilling into
    // the other half.
    EXPECT_EQ(tovik::play::population_link_key({255, 65535}), 0x00FFFFFFu);
    EXPECT_EQ(tovik::play::population_link_key({256, 0}), std::nullopt);
    EXPECT_EQ(tovik::play::population_link_key({0, 65536}), std::nullopt);
    // The all-ones link, as used in the relay of lift_population, means no target and must not
    // turn into a key.
    EXPECT_EQ(tovik::play::population_link_key({0xFFFFFFFFu, 0xFFFFFFFFu}), std::nullopt);
}

// Every screen the card-save flow and the agent load can show has its text
// on the made-up disc, so a full or failing card shows the game's own
// card-error screen there (and the player tries again or goes on) instead
// of stopping at a missing string.
TEST(LevelDiscStrings, TheCommonPoolHoldsEveryCardMessage) {
    const auto pool = fixture::common_strings();
    const tovik::Localization strings(tovik::parse_string_pool(pool));
    // Asks that a text exists for each key, not what it says. The key is printed on failure, so
    // the missing entry can be found directly.
    for (const char* key :
         {"MC_ALERT", "MC_NOREMOVE", "MC_ERROR", "MC_BADSAVE", "MC_BADAUTOSAVE", "MC_NOSPACE",
          "MC_BADMAKEDIR", "MC_BADFORMAT", "MC_CARDCHANGE", "MC_ASKFORMAT", "MC_FORMATTING",
          "MC_OVERWRITE", "MC_WRONGCARD", "MC_NOCARDCONT", "MC_AUTONOCARD", "MC_OPTNOCARD",
          "MC_CANCELSAVE", "MC_CORRUPT", "MC_BADLOAD"}) {
        EXPECT_TRUE(strings.text_for_key(key).has_value()) << key;
    }
    // The space message carries the number the flow replaces.
    EXPECT_NE(strings.text_for_key("MC_NOSPACE")->find("1000"), std::string_view::npos);
}

}  // namespace
}  // namespace level_mission_scripts_test
