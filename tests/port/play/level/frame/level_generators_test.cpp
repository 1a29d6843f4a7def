#include "level_generators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "actor_fixtures.h"
#include "actor_world.h"
#include "actor_world_blast_objects.h"
#include "actor_world_script_npcs.h"
#include "combat_pilot_fixture.h"
#include "combat_play_links.h"
#include "combat_throws.h"
#include "error_text.h"
#include "generator_spawn_lan.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_net_library.h"
#include "level_npc_figures.h"
#include "mission_script_host.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_perception.h"
#include "npc_route_manager.h"
#include "simulation_script_world.h"
#include "solo_npc_actor_host.h"
#include "spawned_npc_teardown_log.h"
#include "zone_presence.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"

namespace level_generators_test {
namespace {

using tovik::test::error_of;

constexpr std::uint32_t kGenerator = 0x00050001;

// A level with the player at the origin looking along +y, one generator
// whose spawn nodes lie 40 units behind the player, 10 units apart, and the
// generator step over it; a spawned NPC is an AI actor of the world with a
// controller of its own.
struct Level {
    tovik::test::RecordingAnimation player_animation;
    std::vector<std::unique_ptr<tovik::test::RecordingAnimation>> animations;
    tovik::ActorWorld world = tovik::test::empty_world();
    std::uint64_t player =
        world.add_player(tovik::test::npc_config(), &player_animation, tuning(), {}, true);
    tovik::SoloNpcActorHost actor_host;
    tovik::NpcAiSystem ai;
    tovik::NpcNodeGraph nodes;
    tovik::NpcLosWorld los;
    tovik::Population population;
    std::ostringstream out;
    std::unique_ptr<tovik::play::SimulationScriptWorld> script_world;
    std::unique_ptr<tovik::MissionScriptHost> host;
    std::unique_ptr<tovik::GeneratorWorld> generators;
    std::unique_ptr<tovik::ActorWorldScriptNpcs> npcs;
    std::vector<std::shared_ptr<tovik::play::LevelNpcFigure>> figures;
    std::vector<std::string> built;  // the labels of the NPCs built
    std::unique_ptr<tovik::play::LevelGenerators> step;

    static tovik::ActorAnimationTuning tuning() {
        tovik::ActorAnimationTuning made;
        made.duration = 0.5f;
        return made;
    }

    explicit Level(std::uint32_t spawn_nodes = 1) {
        ai.actors = &actor_host;
        ai.camera_position = [] { return std::array<float, 4>{0, 0, 0, 1}; };
        tovik::PopulationNpc record;
        record.id = 0x00030000;
        population.npcs = {record};
        tovik::PopulationGenerator generator;
        for (std::uint32_t i = 0; i < spawn_nodes; ++i) {
            tovik::PopulationNode node;
            node.id = 0x00060001 + i;
            node.position = {10.0f * static_cast<float>(i), -40, 0};
            population.nodes.push_back(node);
            tovik::NpcPathNode path;
            path.position = {node.position.x, node.position.y, node.position.z};
            nodes.nodes.push_back(path);
            generator.spawn_nodes.push_back(node.id);
        }
        generator.id = kGenerator;
        generator.label = "GUARD";
        generator.value_d = 3;      // most live NPCs
        generator.value_e = 3;      // most spawns per pulse
        generator.value_a = 80;     // health
        generator.scalar_a = 0.5f;  // interval
        generator.byte_b = 1;       // enabled
        population.generators = {generator};

        script_world = std::make_unique<tovik::play::SimulationScriptWorld>(
            world.actor(player), *world.random_state(), out);
        host = std::make_unique<tovik::MissionScriptHost>(std::map<std::string, tovik::Script>{},
                                                          population, *script_world,
                                                          tovik::MissionObjectiveInputs{});
        generators = std::make_unique<tovik::GeneratorWorld>(population);
        tovik::GeneratorWorld::mark_present(*generators->find(kGenerator));
        npcs = std::make_unique<tovik::ActorWorldScriptNpcs>(world, ai, player);
    }

    void set_up(bool script_npcs = true) {
        step = std::make_unique<tovik::play::LevelGenerators>(tovik::play::LevelGeneratorInputs{
            world, player, los, population, nodes, &ai, *generators, *host,
            script_npcs ? npcs.get() : nullptr,
            [this](const tovik::GeneratorSpawnCall& call, const tovik::PopulationGenerator&,
                   const std::string& label) {
                built.push_back(label);
                auto figure = std::make_shared<tovik::play::LevelNpcFigure>();
                std::uint64_t random = 1;
                figure->controller = std::make_unique<tovik::NpcAiController>(ai, nodes, call.node,
                                                                              call.key, random);
                animations.push_back(std::make_unique<tovik::test::RecordingAnimation>());
                tovik::SoloActorController controller;
                controller.ai = figure->controller.get();
                tovik::SoloActorConfig config = tovik::test::npc_config();
                config.position = {call.position[0], call.position[1], call.position[2], 1.0f};
                figure->actor =
                    world.add_ai_actor(config, animations.back().get(), {}, controller, false, {});
                return figure;
            },
            figures, 0.25f, out});
        step->install();
    }

    // The route manager a released NPC's routes go back to.
    std::unique_ptr<tovik::NpcRouteManager> routes;
    void set_up_routes() {
        routes = std::make_unique<tovik::NpcRouteManager>(&nodes, nullptr);
        ai.routes = routes.get();
    }

    // Spawns one NPC at frame 1 and lets its generator go of it at frame 2
    // (the generator is disabled, deactivates it and counts it out): the
    // actor.
    std::uint32_t despawn() {
        host->max_active_npcs = 1;
        step->frame(1);
        EXPECT_EQ(step->records().size(), 1u);
        const std::uint32_t actor = step->records().begin()->first;
        tovik::GeneratorWorld::disable(*generators->find(kGenerator));
        step->frame(2);
        EXPECT_FALSE(world.actor(actor).enabled());
        return actor;
    }
};

TEST(LevelGenerators, AGeneratorSpawnsWithinTheScriptsNpcCountAndRegistersItsNpc) {
    Level level;
    level.set_up();
    // Without a count from the scripts the NPC AI's limit stays 0.
    level.step->frame(1);
    EXPECT_TRUE(level.built.empty());
    EXPECT_EQ(level.ai.npc_limit, 0);

    // Each NPC a spawn makes is announced, so it gets the hooks of the
    // actors present at setup.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> made;
    level.step->actor_made = [&made](std::uint64_t actor, std::uint32_t object) {
        made.emplace_back(actor, object);
    };
    level.host->max_active_npcs = 2;
    level.step->frame(2);
    EXPECT_EQ(level.ai.npc_limit, 2);
    ASSERT_EQ(level.built.size(), 1u);
    ASSERT_EQ(level.step->records().size(), 1u);
    const auto& [actor, record] = *level.step->records().begin();
    EXPECT_EQ(record.generator, kGenerator);
    EXPECT_EQ(record.figure, 0u);
    EXPECT_EQ(level.figures.size(), 1u);
    EXPECT_EQ(*level.figures[0]->actor, actor);
    EXPECT_EQ(made,
              (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{actor, record.object_id}}));
    EXPECT_EQ(level.built[0], "Spawned NPC 0x" + tovik::npc_word_hex(record.object_id) +
                                  " (generator " + std::to_string(kGenerator) + ")");
    // The NPC is active, the scripts know it and its script NPC drives it.
    EXPECT_TRUE(level.world.actor(actor).enabled());
    EXPECT_EQ(level.host->objects.kinds.at(record.object_id), "npc");
    EXPECT_EQ(level.npcs->actor_key(record.object_id), actor);
    EXPECT_EQ(level.out.str(), "Generator " + std::to_string(kGenerator) + " spawns NPC 0x" +
                                   tovik::npc_word_hex(record.object_id) + " (+c 0x" +
                                   tovik::npc_word_hex(record.network_word) +
                                   ") at node 393217 (\"GUARD\", serial " +
                                   std::to_string(record.serial) + ", health 80) as actor " +
                                   std::to_string(actor) + " at frame 2\n");
}

// A generator the zones force off lets its spawned NPC go at once through
// the step's despawner (the level had ended on "not hosted" there), and a
// list entry whose NPC no longer carries its word is refused.
TEST(LevelGenerators, AGeneratorForcedOutOfItsZoneDeactivatesItsNpcsAtOnce) {
    Level level;
    level.set_up();
    level.host->max_active_npcs = 1;
    level.step->frame(1);
    ASSERT_EQ(level.step->records().size(), 1u);
    const auto& [actor, record] = *level.step->records().begin();
    ASSERT_TRUE(level.world.actor(actor).enabled());
    const tovik::ZonePresenceChanges forced_off = {{kGenerator, 0, 1}};
    EXPECT_EQ(error_of([&] { tovik::play::apply_generator_zone_requests(forced_off, *level.generators, {}); }),
              "Generator " + std::to_string(kGenerator) +
                  ": a forced deactivation with spawned NPCs (00220bb0's DespawnedNPCMsg / +60(1)) is "
                  "not hosted");
    level.out.str("");
    tovik::play::LevelGenerators& step = *level.step;
    tovik::play::apply_generator_zone_requests(forced_off, *level.generators, step.despawner());
    EXPECT_FALSE(level.world.actor(actor).enabled());
    EXPECT_EQ(level.out.str(), "Generator " + std::to_string(kGenerator) + " deactivated immediately (00220bb0) at "
                                   "frame 1: NPC 0x" + tovik::npc_word_hex(record.object_id) + " (actor " +
                                   std::to_string(actor) + ") +60(1), DespawnedNPCMsg queued\n");

    tovik::GeneratorState& generator = *level.generators->find(kGenerator);
    generator.spawned = {{actor, static_cast<std::int32_t>(record.network_word + 1)}};
    EXPECT_EQ(error_of([&] { tovik::play::apply_generator_zone_requests(forced_off, *level.generators, step.despawner()); }),
              "00220c14: Generator " + std::to_string(kGenerator) +
                  "'s +90 handle no longer resolves (the original calls virtual +60 through null)");
}

// In a LAN game the zones' forced exit takes the multiplayer road, which had
// no despawner: a generator with an NPC out ended the level there. The NPC
// now goes at once as outside a network game, and its DespawnedNPCMsg goes
// to the generator's object through the core, or to this console's scripts
// when the core holds no object of the generator.
TEST(LevelGenerators, AForcedZoneExitInALanGameLetsItsNpcGoAndPostsItsDespawnedNotice) {
    for (const bool generator_object : {true, false}) {
        SCOPED_TRACE(generator_object ? "the core holds the generator" : "no generator object");
        Level level;
        tovik::lan::test::BuiltCore built;
        built.build_with(tovik::lan::lan_translated_routines(), true);
        tovik::lan::LanNetCore& core = *built.core;
        core.memory.write(0x005721C8u, 1, 1);  // the network game runs
        level.set_up();
        level.set_up_routes();
        level.host->max_active_npcs = 1;
        level.step->frame(1);
        ASSERT_EQ(level.step->records().size(), 1u);
        const std::uint32_t actor = level.step->records().begin()->first;
        const std::uint32_t key = level.step->records().at(actor).network_word;
        if (generator_object) core.object_manager().register_generator(kGenerator, 0.0f, 0.0f, 0.0f);
        core.object_manager().register_npc(key, static_cast<std::int32_t>(kGenerator));
        const tovik::SpawnedNpcRecords* records = &level.step->records();
        level.step->lend_network(
            tovik::play::netbind::generator_frame_network(core, [records](std::uint32_t a) {
                return tovik::spawned_npc_record(*records, a, "NPC block").network_word;
            }));
        std::vector<std::string> calls;
        level.generators->net_host = [&calls] {
            tovik::GeneratorNetHost host;
            host.network_game = 1;
            host.geninfo_43b190 = [&calls] { calls.push_back("geninfo"); };
            host.clear_interest_43a030 = [&calls](std::uint32_t id) {
                calls.push_back("clear " + std::to_string(id));
            };
            return host;
        };
        ASSERT_TRUE(level.world.actor(actor).enabled());
        level.out.str("");
        EXPECT_EQ(error_of([&] {
                      tovik::play::apply_generator_zone_requests(
                          {{kGenerator, 0, 1}}, *level.generators, level.step->despawner());
                  }),
                  "");
        EXPECT_FALSE(level.world.actor(actor).enabled());
        EXPECT_EQ(level.generators->find(kGenerator)->present, 0);
        EXPECT_EQ(calls, (std::vector<std::string>{"geninfo", "clear " + std::to_string(kGenerator)}));
        const std::string word = tovik::npc_word_hex(key);
        EXPECT_EQ(level.out.str(),
                  "LAN: generator " + std::to_string(kGenerator) + "'s DespawnedNPCMsg of +c 0x" + word +
                      " (actor " + std::to_string(actor) + ") " +
                      (generator_object ? "posted to its object (003c9420)"
                                        : "queued for this console's scripts (no network object of "
                                          "the generator or the NPC here)") +
                      " at frame 1\nGenerator " + std::to_string(kGenerator) +
                      " deactivated immediately (00220bb0) at frame 1: NPC 0x" +
                      tovik::npc_word_hex(level.step->records().at(actor).object_id) + " (actor " +
                      std::to_string(actor) + ") +60(1), DespawnedNPCMsg queued\n");
    }
}

// The step is the world's hook after the actors' logic, and leaves it when
// it goes: the scripts' NPC count reaches the NPC AI only while it is set.
TEST(LevelGenerators, TheStepRunsAsTheWorldsHookUntilItGoes) {
    Level level;
    level.set_up();
    const auto step_world = [&] {
        std::vector<tovik::SoloActorFrameInput> inputs(level.world.size());
        level.world.step_staged(
            inputs,
            [](tovik::ActorMessagePump& pump, const std::function<void()>& advance) {
                pump.deliver_through(UINT64_MAX);
                advance();
            },
            {});
    };
    level.ai.npc_limit = 5;
    level.host->max_active_npcs = 0;
    step_world();
    EXPECT_EQ(level.ai.npc_limit, 0);
    level.step.reset();
    level.host->max_active_npcs = 1;
    step_world();
    EXPECT_EQ(level.ai.npc_limit, 0);
    EXPECT_TRUE(level.built.empty());
}

// After a world step a spawned NPC whose removal was asked for leaves the
// scripts' traversal once it has left the world's, and only once: the
// registry refuses a second leave ("already out of the traversal tree").
TEST(LevelGenerators, ASpawnedNpcThatLeftTheTraversalIsFlushedFromTheScriptsOnce) {
    Level level;
    level.set_up();
    const auto step_world = [&] {
        std::vector<tovik::SoloActorFrameInput> inputs(level.world.size());
        level.world.step_staged(
            inputs,
            [](tovik::ActorMessagePump& pump, const std::function<void()>& advance) {
                pump.deliver_through(UINT64_MAX);
                advance();
            },
            {});
    };
    level.host->max_active_npcs = 1;
    level.step->frame(1);
    ASSERT_EQ(level.step->records().size(), 1u);
    const std::uint32_t actor = level.step->records().begin()->first;
    const std::uint32_t key = level.step->records().at(actor).object_id;
    const auto out_of_traversal = [&] {
        return level.host->objects.registry.registration(key).out_of_traversal;
    };
    level.step->flush_removed();  // nobody asked it to go
    EXPECT_FALSE(out_of_traversal());
    level.world.remove(actor);
    level.step->flush_removed();  // asked, but still in the traversal
    EXPECT_FALSE(out_of_traversal());
    EXPECT_EQ(level.step->records().at(actor).flushed, 0);
    step_world();  // the step takes the removal
    EXPECT_FALSE(level.world.traversable(actor));
    level.step->flush_removed();
    EXPECT_TRUE(out_of_traversal());
    EXPECT_EQ(level.step->records().at(actor).flushed, 1);
    level.step->flush_removed();  // once
}

TEST(LevelGenerators, ItsRefusalsNameWhatIsMissing) {
    {
        // Without the script NPCs a spawn is refused with its context.
        Level level;
        level.host->max_active_npcs = 1;
        level.set_up(false);
        const std::string error = error_of([&] { level.step->frame(1); });
        EXPECT_NE(error.find("a spawned NPC needs the mission script NPCs (--mission-scripts with "
                             "--navigation-tuning)"),
                  std::string::npos)
            << error;
    }
    Level level;
    level.set_up();
    // The prelogic's questions are for spawned NPCs only.
    EXPECT_EQ(error_of([&] { level.step->actor_host().activity(0); }),
              "Generator prelogic activity: not a spawned actor");
    // A spawned NPC whose teardown finds no inventory hands to release names
    // them when its deferred release comes due.
    level.set_up_routes();
    const std::uint32_t actor = level.despawn();
    EXPECT_EQ(error_of([&] { level.host->context.scheduler().advance(1000); }),
              "Spawned NPC teardown: 144ba0(1100000,0) needs the inventory (00144ba0)");
    EXPECT_FALSE(level.world.deleted(actor));
}

// The child calls of the destructor of a released NPC: its inventory and
// hands, the controller's release through the spawned actor services (the
// AI record's destructor with its route release), the three effect slots,
// the item list, then, for a stunned NPC, the stun's sound stop, and the
// unlink and member destructors.
TEST(LevelGenerators, AReleasedNpcIsTornDownASecondLaterAndDeleted) {
    struct Case {
        bool stunned;
        std::vector<std::string> sounds;
    };
    for (const Case& c : {Case{false, {}}, Case{true, {"zap_loop"}}}) {
        Level level;
        level.set_up();
        level.set_up_routes();
        std::vector<std::string> done;
        tovik::play::SpawnedNpcTeardownSteps& steps = level.step->teardown_steps;
        steps.effect_slot_off = [&](std::uint32_t a, std::uint32_t slot) {
            done.push_back("slot " + std::to_string(slot) + " of " + std::to_string(a));
        };
        steps.release_hand = [&](std::uint32_t a, std::uint32_t hand) {
            done.push_back("hand " + std::to_string(hand) + " of " + std::to_string(a));
        };
        steps.stunned = [&](std::uint32_t) { return c.stunned; };
        steps.stop_stun_sound = [&](std::uint32_t a) {
            done.push_back("stun sound of " + std::to_string(a));
        };
        steps.loop_sounds = [&](std::uint32_t) { return c.sounds; };
        steps.stop_loop_sound = [&](const std::string& sound) { done.push_back("stop " + sound); };

        const std::uint32_t actor = level.despawn();
        const auto record = level.step->records().at(actor);
        const std::string word = tovik::npc_word_hex(record.network_word);
        const std::string scheduled = "Generator " + std::to_string(kGenerator) +
                                      ": deferred release of NPC 0x" + word +
                                      " in 1000 ms (003cb230)\n";
        EXPECT_NE(level.out.str().find(scheduled), std::string::npos) << level.out.str();
        // Not before its second is up.
        level.host->context.scheduler().advance(999);
        EXPECT_TRUE(done.empty());
        EXPECT_FALSE(level.world.deleted(actor));
        level.host->context.scheduler().advance(1);

        using namespace tovik::test;
        const std::vector<std::string> log =
            c.stunned ? teardown_log({kTeardownHead, kTeardownControllerRelease, kTeardownSlots,
                                      kTeardownItems, kTeardownStun, kTeardownUnlink})
                      : teardown_log({kTeardownHead, kTeardownControllerRelease, kTeardownSlots,
                                      kTeardownItems, kTeardownUnlink});
        EXPECT_EQ(level.step->last_teardown(), log) << c.stunned;
        const std::string a = std::to_string(actor);
        std::vector<std::string> expected = {"hand 0 of " + a, "hand 1 of " + a, "slot 0 of " + a,
                                             "slot 1 of " + a, "slot 2 of " + a};
        if (c.stunned) expected.push_back("stun sound of " + a);
        for (const auto& sound : c.sounds) expected.push_back("stop " + sound);
        EXPECT_EQ(done, expected);
        EXPECT_TRUE(level.world.deleted(actor));
        // The scripts forget the NPC.
        EXPECT_FALSE(level.host->objects.kinds.contains(record.object_id));
        std::string line = "Deferred release 003cb4f0 -> 0040bf50 of NPC 0x" +
                           tovik::npc_word_hex(record.object_id) + " (actor " + a +
                           "): destructor 001b57c0, " + std::to_string(log.size()) + " child calls";
        for (const auto& sound : c.sounds) line += ", loop sound \"" + sound + "\" stopped";
        EXPECT_NE(level.out.str().find(line + "; deleted\n"), std::string::npos) << level.out.str();
    }

    // A step that goes first takes its waiting release with it.
    Level level;
    level.set_up();
    level.set_up_routes();
    const std::uint32_t actor = level.despawn();
    level.step.reset();
    EXPECT_EQ(level.host->context.scheduler().advance(1000), 0u);
    EXPECT_FALSE(level.world.deleted(actor));
}

// A generator of three nodes spawns three NPCs, one every three frames,
// each at the next node, activated as it is made. All three die and are
// deactivated; only the second's corpse may be removed, so the generator
// wakes that one again and keeps it, and lets the other two go in their
// order: each leaves the traversal and is released a second later. The dead
// stay counted in the pulse, so nothing spawns until the pulse restarts; no
// spawn takes the slot or the ID of an NPC its release still waits for, and
// a deleted slot stays deleted.
TEST(LevelGenerators, ThreeSpawnedNpcsDieAndOnlyTheRemovableCorpseIsWokenAgain) {
    Level level(3);
    level.set_up();
    level.set_up_routes();
    tovik::play::SpawnedNpcTeardownSteps& steps = level.step->teardown_steps;
    steps.effect_slot_off = [](std::uint32_t, std::uint32_t) {};
    steps.release_hand = [](std::uint32_t, std::uint32_t) {};
    // Each NPC is made inactive; its activations go through its hook (the
    // body's recreation), which a woken NPC needs.
    std::vector<std::string> made;
    level.step->actor_made = [&](std::uint64_t actor, std::uint32_t) {
        made.push_back("made " + std::to_string(actor) + " active " +
                       std::to_string(level.world.actor(actor).enabled()));
        level.world.actor(actor).set_activation_hook([&made, actor] {
            made.push_back("activated " + std::to_string(actor));
            return std::uint8_t{0};
        });
    };
    level.host->max_active_npcs = 3;
    const std::string generator = "Generator " + std::to_string(kGenerator);
    for (std::uint32_t frame = 1; frame <= 7; ++frame) level.step->frame(frame);
    ASSERT_EQ(level.step->records().size(), 3u);
    std::vector<std::uint32_t> actors;
    std::vector<tovik::SpawnedNpcRecord> records;
    for (const auto& [actor, record] : level.step->records()) {
        actors.push_back(actor);
        records.push_back(record);
    }
    const auto word = [&](std::size_t i) { return tovik::npc_word_hex(records[i].network_word); };
    const auto id = [&](std::size_t i) { return tovik::npc_word_hex(records[i].object_id); };
    // Spawned at frames 1, 4 and 7, at nodes 1, 2 and 0, and activated on
    // the spot; the world hands out a new slot to each.
    std::string spawns;
    for (std::size_t i = 0; i < 3; ++i) {
        spawns += generator + " spawns NPC 0x" + id(i) + " (+c 0x" + word(i) + ") at node " +
                  std::to_string(0x00060001 + (i + 1) % 3) + " (\"GUARD\", serial " +
                  std::to_string(records[i].serial) + ", health 80) as actor " +
                  std::to_string(actors[i]) + " at frame " + std::to_string(1 + 3 * i) + "\n";
        EXPECT_EQ(actors[i], level.player + 1 + i);
        EXPECT_TRUE(level.world.actor(actors[i]).enabled()) << i;
    }
    EXPECT_EQ(level.out.str(), spawns);
    EXPECT_EQ(made, (std::vector<std::string>{"made 1 active 0", "activated 1", "made 2 active 0",
                                              "activated 2", "made 3 active 0", "activated 3"}));
    made.clear();
    EXPECT_NE(records[0].object_id, records[1].object_id);
    EXPECT_NE(records[1].object_id, records[2].object_id);

    // All three die and are deactivated; only the second's corpse may still
    // go (an NPC's AI starts with its corpse removable, bit 0x04).
    for (std::size_t i = 0; i < 3; ++i) {
        level.world.actor(actors[i]).set_health(0);
        level.world.deactivate(actors[i], false);
        ASSERT_EQ(level.world.actor(actors[i]).life_state(), 3);
        std::uint8_t& flags = level.figures[records[i].figure]->controller->component.ai_flags;
        ASSERT_NE(flags & 0x04, 0);
        if (i != 1) flags = static_cast<std::uint8_t>(flags & ~0x04);
    }
    level.out.str("");
    level.step->frame(8);
    std::string released;
    for (const std::size_t i : {0u, 2u}) {
        released += generator + " despawned NPC 0x" + word(i) + " (actor " +
                    std::to_string(actors[i]) +
                    ") at frame 8: out of the traversal from the next frame (0040b720)\n" +
                    generator + ": deferred release of NPC 0x" + word(i) +
                    " in 1000 ms (003cb230)\n";
    }
    EXPECT_EQ(level.out.str(), released);
    EXPECT_EQ(made, std::vector<std::string>{"activated 2"});
    EXPECT_TRUE(level.world.actor(actors[1]).enabled());
    EXPECT_TRUE(level.world.traversable(actors[1]));
    for (const std::size_t i : {0u, 2u}) {
        EXPECT_FALSE(level.world.actor(actors[i]).enabled()) << i;
        EXPECT_TRUE(level.world.removal_requested(actors[i])) << i;
        EXPECT_FALSE(level.world.deleted(actors[i])) << i;
    }
    const tovik::GeneratorState& state = *level.generators->find(kGenerator);
    ASSERT_EQ(state.spawned.size(), 1u);
    EXPECT_EQ(state.spawned[0].actor, actors[1]);
    // The dead stay counted: a full pulse spawns nothing more.
    EXPECT_EQ(state.pulse_count, 3);
    for (std::uint32_t frame = 9; frame <= 12; ++frame) level.step->frame(frame);
    EXPECT_EQ(level.step->records().size(), 3u);

    // A new pulse spawns before the releases are due: a new slot and an ID
    // that is none of the waiting NPCs'.
    tovik::GeneratorWorld::reset_pulse(*level.generators->find(kGenerator));
    level.out.str("");
    level.step->frame(13);
    ASSERT_EQ(level.step->records().size(), 4u);
    const auto& [early, early_record] = *level.step->records().rbegin();
    EXPECT_EQ(early, actors[2] + 1);
    for (const auto& record : records) EXPECT_NE(early_record.object_id, record.object_id);
    EXPECT_NE(level.out.str().find(" as actor " + std::to_string(early) + " at frame 13\n"),
              std::string::npos)
        << level.out.str();

    // A second after their release the two are deleted, in their order, and
    // the scripts forget them; their slots stay deleted.
    level.out.str("");
    level.host->context.scheduler().advance(1000);
    const std::string text = level.out.str();
    const std::size_t first = text.find("of NPC 0x" + id(0) + " (actor " + std::to_string(actors[0]) +
                                        "): destructor 001b57c0");
    const std::size_t second = text.find("of NPC 0x" + id(2) + " (actor " +
                                         std::to_string(actors[2]) + "): destructor 001b57c0");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second) << text;
    for (const std::size_t i : {0u, 2u}) {
        EXPECT_TRUE(level.world.deleted(actors[i])) << i;
        EXPECT_FALSE(level.host->objects.kinds.contains(records[i].object_id)) << i;
    }
    EXPECT_FALSE(level.world.deleted(actors[1]));
    EXPECT_TRUE(level.host->objects.kinds.contains(records[1].object_id));
    // The next spawn after the deletions takes a new slot again.
    for (std::uint32_t frame = 14; frame <= 16; ++frame) level.step->frame(frame);
    ASSERT_EQ(level.step->records().rbegin()->first, early + 1);
    EXPECT_TRUE(level.world.deleted(actors[0]));
    EXPECT_TRUE(level.world.deleted(actors[2]));

    // A living NPC deactivated by anything else is woken by its active
    // generator at its next tick and stays with it.
    level.world.deactivate(early, false);
    made.clear();
    level.out.str("");
    level.step->frame(17);
    EXPECT_EQ(made, (std::vector<std::string>{"activated " + std::to_string(early)}));
    EXPECT_TRUE(level.world.actor(early).enabled());
    EXPECT_EQ(level.out.str().find("despawned"), std::string::npos) << level.out.str();
}

// The level with its combat session over the same world, set up as the
// level setup does: the session holds the player, a spawned NPC joins it as
// the world adds it, and the generators' teardown steps come from it.
struct CombatLevel {
    Level level;
    tovik::WeaponDatabase database = tovik::test::pilot_weapons();
    tovik::TeamTable teams{};
    std::unique_ptr<tovik::CombatPlaySession> session;
    // The combat frame's object-ID table and the blast objects, the player's first.
    std::vector<std::int32_t> actor_ids{100};
    std::unique_ptr<tovik::ActorWorldBlastObjects> blasts;

    // The join as the level setup makes it; a session with the throw flow
    // gets each NPC's motion registry.
    tovik::play::SpawnedNpcCombatJoin join() {
        tovik::play::SpawnedNpcCombatJoin made;
        made.session = session.get();
        made.actor_ids = &actor_ids;
        made.blasts = blasts.get();
        if (session->combat_throws() != nullptr) {
            made.motion_registry = [](const tovik::play::LevelNpcFigure&) {
                return std::optional<tovik::SecondaryMotionRegistry>(
                    tovik::SecondaryMotionRegistry{});
            };
        }
        return made;
    }

    explicit CombatLevel(bool with_throws, bool joined = true) {
        level.set_up();
        level.set_up_routes();
        tovik::default_team_table(teams);
        tovik::CombatPlayConfig c;
        c.player = 0;
        c.object_ids = {100};
        c.models = {std::nullopt};
        c.inventory_flags = {true};
        c.loadouts = {{-1, -1, 0}};
        c.frame_counter_start = 50;
        c.increased_ammo_unlock = false;
        c.bullet_static_hit = [](const tovik::CombatPoint&,
                                 const std::optional<tovik::BulletStaticHit>&, std::uint64_t) {
            return std::optional<tovik::BulletStaticHit>();
        };
        c.effect_id = [](std::int32_t n) { return n; };
        c.team_of = [](std::uint64_t actor) { return actor == 0 ? 0 : 4; };
        c.team_matrix = &teams;
        if (with_throws) c.throws = tovik::test::quiet_throw_config(1);
        level.world.actor(level.player).status_record().inventory_view = 1;
        session = std::make_unique<tovik::CombatPlaySession>(level.world, database, std::move(c));
        tovik::test::install_quiet_tracers(session->combat_world().effect_services);
        tovik::BlastObjectsSetup setup;
        setup.object_ids = actor_ids;
        blasts = std::make_unique<tovik::ActorWorldBlastObjects>(level.world, std::move(setup));
        if (joined) level.step->join_combat(join());
        level.step->teardown_steps = tovik::play::combat_teardown_steps(*session);
    }
};

// A spawned NPC released in a level with combat runs the whole teardown: the
// session's inventory gives its hands up (a looping fire sound of a hand
// stops through the next frame's events), the throws turn its effect slots
// off and, for a stunned NPC, stop the stun's sound.
TEST(LevelGenerators, AReleasedNpcLetsGoOfWhatTheCombatSessionHolds) {
    struct Case {
        const char* name;
        bool stunned;
        bool firing;  // hand 0's looping fire sound plays
    };
    const Case cases[] = {
        {"idle", false, false},
        {"firing", false, true},
        {"stunned", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CombatLevel combat(true);
        Level& level = combat.level;
        tovik::CombatPlaySession& session = *combat.session;
        const std::uint32_t actor = level.despawn();
        if (c.firing) {
            session.combat_world().inventory(actor).fire_sound[0] = {tovik::test::kGun, 1};
        }
        if (c.stunned) session.combat_throws()->stun(actor, false, false, 2.0f, 1.0f);
        level.host->context.scheduler().advance(1000);

        using namespace tovik::test;
        const std::vector<std::string> log =
            c.stunned ? teardown_log({kTeardownHead, kTeardownControllerRelease, kTeardownSlots,
                                      kTeardownItems, kTeardownStun, kTeardownUnlink})
                      : teardown_log({kTeardownHead, kTeardownControllerRelease, kTeardownSlots,
                                      kTeardownItems, kTeardownUnlink});
        EXPECT_EQ(level.step->last_teardown(), log);
        EXPECT_TRUE(level.world.deleted(actor));
        EXPECT_EQ(session.combat_world().inventory(actor).fire_sound[0].playing, 0);

        tovik::CombatPlayFrameInput input;
        input.dt = 1.0f / 60.0f;
        session.begin_frame(input);
        const tovik::CombatPlayFrame frame = session.end_frame();
        std::vector<std::pair<std::uint64_t, std::string>> stops;
        for (const tovik::CombatEvent& event : frame.events) {
            if (event.weapon && event.weapon->kind == 16)
                stops.emplace_back(event.actor, event.weapon->sound_name);
        }
        using Stops = std::vector<std::pair<std::uint64_t, std::string>>;
        const Stops expected = c.firing ? Stops{{actor, "G"}} : Stops{};
        EXPECT_EQ(stops, expected);
        std::vector<tovik::StunSoundRequest> stun_stops;
        if (frame.throws_frame) {
            for (const tovik::StunSoundRequest& request : frame.throws_frame->stun_sound_requests)
                if (request.actor == actor && request.start == 0) stun_stops.push_back(request);
        }
        EXPECT_EQ(stun_stops.size(), c.stunned ? 1u : 0u);
    }
}

// Without the throws the session has no effect slots to turn off: the
// release names them.
TEST(LevelGenerators, ACombatSessionWithoutThrowsLeavesTheEffectSlotsUnhosted) {
    CombatLevel combat(false);
    const std::uint32_t actor = combat.level.despawn();
    EXPECT_EQ(error_of([&] { combat.level.host->context.scheduler().advance(1000); }),
              "Spawned NPC teardown: 185d40(1000000,0,0,3f800000) needs the effect slots "
              "(00185d40)");
    EXPECT_FALSE(combat.level.world.deleted(actor));
}

// A spawned NPC joins the level's combat as the world adds it: the session
// knows it under its key, the combat frame's table and the blast objects name
// it by the key, its controller reaches its inventory through its combat link
// and, when the level's NPCs perceive, it perceives too.
TEST(LevelGenerators, ASpawnedNpcJoinsTheLevelsCombat) {
    struct Case {
        const char* name;
        bool throws;
        bool perception;
    };
    const Case cases[] = {
        {"plain", false, false},
        {"with the throw flow", true, false},
        {"with perception", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CombatLevel combat(c.throws, false);
        Level& level = combat.level;
        tovik::CombatPlaySession& session = *combat.session;
        tovik::CombatPerceptionWorld world;
        world.controllers = [&level](std::uint64_t actor) -> tovik::NpcAiController* {
            for (const auto& figure : level.figures)
                if (figure->actor && *figure->actor == actor) return figure->controller.get();
            return nullptr;
        };
        world.ai_system = &level.ai;
        world.node_graph = &level.nodes;
        std::optional<tovik::NpcPerceptionLink> perception;
        if (c.perception) perception = session.npc_perception_link(world);
        tovik::play::SpawnedNpcCombatJoin join = combat.join();
        if (perception) join.perception = &*perception;
        level.step->join_combat(std::move(join));

        level.host->max_active_npcs = 1;
        level.step->frame(1);
        ASSERT_EQ(level.step->records().size(), 1u);
        const auto& [actor, record] = *level.step->records().begin();
        const std::uint32_t key = record.network_word;
        const std::uint64_t handle = level.world.actor(actor).handle();
        EXPECT_EQ(session.object_id(handle), static_cast<std::int32_t>(key));
        EXPECT_EQ(session.actor_of(static_cast<std::int32_t>(key)), handle);
        EXPECT_EQ(level.step->combat_npc_keys(), std::vector<std::uint32_t>{key});
        EXPECT_EQ(level.step->key_generators(),
                  (std::map<std::uint32_t, std::uint32_t>{{key, kGenerator}}));
        EXPECT_EQ(combat.actor_ids, (std::vector<std::int32_t>{100, static_cast<std::int32_t>(key)}));
        EXPECT_EQ(combat.blasts->lookup_object(handle).who.object_id,
                  static_cast<std::int32_t>(key));
        EXPECT_EQ(level.world.actor(actor).status_record().inventory_view, 1);
        tovik::NpcAiController& controller = *level.figures.at(record.figure)->controller;
        ASSERT_TRUE(controller.combat_link.inventory);
        EXPECT_EQ(controller.combat_link.inventory(), &session.combat_world().inventory(actor));
        EXPECT_EQ(controller.perception_link != nullptr, c.perception);
    }
}

// A join that cannot follow the actor world stops the spawn naming what is
// missing.
TEST(LevelGenerators, ASpawnedNpcThatCannotJoinTheCombatStopsTheSpawn) {
    struct Case {
        const char* name;
        bool throws;
        bool blasts;
        std::vector<std::int32_t> actor_ids;
        bool registry;
        std::string error;
    };
    const std::string prefix =
        "Generator " + std::to_string(kGenerator) + ": the actor of 0021e620 (ID 0x";
    const Case cases[] = {
        {"no blast objects", false, false, {100}, true,
         "a spawned NPC of a level with combat needs the blast objects"},
        {"a table out of step", false, true, {100, 7}, true,
         "the combat figures do not follow the actor world"},
        {"the throw flow without a registry", true, true, {100}, false,
         "Combat play: an appended actor needs its motion registry for the throw flow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CombatLevel combat(c.throws, false);
        combat.actor_ids = c.actor_ids;
        tovik::play::SpawnedNpcCombatJoin join = combat.join();
        if (!c.blasts) join.blasts = nullptr;
        if (!c.registry) join.motion_registry = {};
        combat.level.step->join_combat(std::move(join));
        combat.level.host->max_active_npcs = 1;
        const std::string error = error_of([&] { combat.level.step->frame(1); });
        EXPECT_TRUE(error.ends_with(c.error)) << error;
        // The step's own checks carry the spawn's context.
        if (!error.starts_with("Combat play: ")) {
            EXPECT_TRUE(error.starts_with(prefix)) << error;
        }
    }
}

// A spawned NPC whose release comes due over a network core: spawned at
// frame 1, registered with the core under its generator as a network spawn
// registers it, then let go by its generator at frame 2 with the frame's
// network side bound as a LAN level binds it, so the release captures the
// core's deletion order.
struct LanLevel {
    Level level;
    tovik::lan::test::BuiltCore built;
    std::uint32_t actor = 0;
    std::uint32_t key = 0;
    std::vector<bool> pump_during;

    LanLevel() {
        built.build_with(tovik::lan::lan_translated_routines(), true);
        core().memory.write(0x005721C8u, 1, 1);  // the network game runs
        level.set_up();
        level.set_up_routes();
        // Whether the core's load pump ran at each of the teardown's hand
        // and effect slot releases.
        tovik::play::SpawnedNpcTeardownSteps& steps = level.step->teardown_steps;
        steps.release_hand = [this](std::uint32_t, std::uint32_t) {
            pump_during.push_back(core().load_pump_running());
        };
        steps.effect_slot_off = [this](std::uint32_t, std::uint32_t) {
            pump_during.push_back(core().load_pump_running());
        };
        level.host->max_active_npcs = 1;
        level.step->frame(1);
        actor = level.step->records().begin()->first;
        key = level.step->records().at(actor).network_word;
        // As the level's builder of spawned NPCs marks their controllers.
        level.figures.back()->controller->loaded_with_level = 0;
        core().object_manager().register_npc(key, static_cast<std::int32_t>(kGenerator));
        const tovik::SpawnedNpcRecords* records = &level.step->records();
        level.step->lend_network(
            tovik::play::netbind::generator_frame_network(core(), [records](std::uint32_t a) {
                return tovik::spawned_npc_record(*records, a, "NPC block").network_word;
            }));
        tovik::GeneratorWorld::disable(*level.generators->find(kGenerator));
        level.step->frame(2);
    }
    tovik::lan::LanNetCore& core() { return *built.core; }
};

// The load pump's ticks as the pump's thread counts them, awaited on the
// test's thread; a tick may be made to fail.
struct PumpTicks {
    std::mutex mutex;
    std::condition_variable ticked;
    std::size_t count = 0;
    std::string failure;  // the text a tick throws; empty ticks

    void install(tovik::lan::test::BuiltCore& built) {
        built.library.timer_interrupt = [this](tovik::LevelLoadMemory&, tovik::LevelLoadHost&) {
            std::string fail;
            {
                const std::lock_guard lock(mutex);
                ++count;
                fail = failure;
            }
            ticked.notify_all();
            if (!fail.empty()) throw std::runtime_error(fail);
        };
    }
    std::size_t seen() {
        const std::lock_guard lock(mutex);
        return count;
    }
    // Waits until the pump has ticked more than `after` times.
    void wait_past(std::size_t after) {
        std::unique_lock lock(mutex);
        ticked.wait(lock, [&] { return count > after; });
    }
};

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::size_t network_deletions(const tovik::lan::LanNetCore& core) {
    return static_cast<std::size_t>(
        std::count_if(core.log_lines.begin(), core.log_lines.end(), [](const std::string& line) {
            return line.starts_with("Spawned network deletion key 0x01450001 block 0x");
        }));
}

// The outer text of an error, then each nested one's, joined by " / ".
std::string nested_texts(const std::function<void()>& action) {
    std::string texts;
    std::function<void(const std::exception&)> add = [&](const std::exception& e) {
        texts += (texts.empty() ? "" : " / ") + std::string(e.what());
        try {
            std::rethrow_if_nested(e);
        } catch (const std::exception& inner) {
            add(inner);
        }
    };
    try {
        action();
    } catch (const std::exception& e) {
        add(e);
    }
    return texts;
}

// A release that falls due while the core's load pump runs (a level still
// loading) is one load transaction: the pump stops for the whole release,
// which checks the deletion order it captured, tears the NPC down once with
// the controller's and the network's cleanups and deletes it, and the pump
// runs on afterwards. With the pump idle the release runs the same and
// starts no pump.
TEST(LevelGenerators, AReleaseDueWhileTheLoadPumpRunsPausesThePumpAndDeletesTheNpcOnce) {
    for (const bool pumping : {true, false}) {
        SCOPED_TRACE(pumping ? "the pump running" : "the pump idle");
        LanLevel lan;
        PumpTicks ticks;
        ticks.install(lan.built);
        if (pumping) {
            lan.core().start_load_pump();
            ticks.wait_past(0);
        }
        lan.level.host->context.scheduler().advance(1000);

        // Two hands and three effect slots, all with the pump stopped.
        EXPECT_EQ(lan.pump_during, std::vector<bool>(5, false));
        EXPECT_TRUE(lan.level.world.deleted(lan.actor));
        EXPECT_EQ(network_deletions(lan.core()), 1u);
        EXPECT_FALSE(lan.core().object_manager().npc_blocks.contains(lan.key));
        const std::string released = "; deleted (original network lifetime released)\n";
        EXPECT_EQ(count_of(lan.level.out.str(), released), 1u) << lan.level.out.str();
        EXPECT_EQ(lan.core().load_pump_running(), pumping);
        if (pumping) {
            // The pump ticks again after the release.
            ticks.wait_past(ticks.seen());
            EXPECT_GE(lan.core().stop_load_pump(), 0.0);
        }
        // Released once: nothing is left to come due.
        EXPECT_EQ(lan.level.host->context.scheduler().advance(1000), 0u);
        EXPECT_EQ(network_deletions(lan.core()), 1u);
    }
}

// A release that fails leaves the pump as a failed load transaction does: a
// step that fails restarts the pump and its error passes unchanged; a step
// that binds a gameplay receiver keeps its changes and the restart's
// refusal is the error, the pump stopped; both failing nest the step's
// error in the restart's; a pump whose tick had failed is not restarted,
// its error is the release's and nothing of the release runs.
TEST(LevelGenerators, AFailedReleaseLeavesTheLoadPumpAsTheLoadTransactionsRulesSay) {
    const std::string teardown_refusal =
        "Spawned NPC teardown: 144ba0(1100000,0) needs the inventory (00144ba0)";
    const std::string restart_refusal =
        "Background load pump cannot run a bound NPC gameplay receiver";
    struct Case {
        const char* name;
        bool hands;         // the teardown has its hands' release
        bool binds;         // the hands' release binds the NPC receiver
        const char* tick;   // a tick's failure before the release
        std::string error;  // with its nested errors
        bool deleted;
        bool pump_after;
    };
    const Case cases[] = {
        {"the teardown fails", false, false, "", teardown_refusal, false, true},
        {"the release binds a receiver", true, true, "", restart_refusal, true, false},
        {"both fail", false, true, "",
         "Loading pump restart failed: " + restart_refusal + " / " + teardown_refusal, false,
         false},
        {"the pump's tick failed", true, false, "unhosted(0x0010e010): the timer stopped",
         "unhosted(0x0010e010): the timer stopped", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LanLevel lan;
        PumpTicks ticks;
        ticks.failure = c.tick;
        ticks.install(lan.built);
        std::size_t hands = 0;
        tovik::play::SpawnedNpcTeardownSteps& steps = lan.level.step->teardown_steps;
        steps.release_hand = [&](std::uint32_t, std::uint32_t) {
            ++hands;
            if (c.binds && hands == 1)
                lan.core().session().bind_npc_receiver(
                    [](const tovik::lan::RemoteNpcMessage&) { return true; });
            if (!c.hands) throw std::runtime_error(teardown_refusal);
        };
        if (!c.hands && !c.binds) steps.release_hand = nullptr;
        lan.core().start_load_pump();
        ticks.wait_past(0);
        EXPECT_EQ(nested_texts([&] { lan.level.host->context.scheduler().advance(1000); }),
                  c.error);
        EXPECT_EQ(lan.level.world.deleted(lan.actor), c.deleted);
        EXPECT_EQ(network_deletions(lan.core()), c.deleted ? 1u : 0u);
        EXPECT_EQ(lan.core().object_manager().npc_blocks.contains(lan.key), !c.deleted);
        EXPECT_EQ(lan.core().load_pump_running(), c.pump_after);
        if (*c.tick != 0) {
            EXPECT_EQ(hands, 0u);
        }
        if (c.pump_after) lan.core().stop_load_pump();
    }
}

}  // namespace
}  // namespace level_generators_test
