#include "level_generators.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "actor_fixtures.h"
#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "error_text.h"
#include "level_npc_figures.h"
#include "mission_script_host.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "simulation_script_world.h"
#include "solo_npc_actor_host.h"

namespace level_generators_test {
namespace {

using tovik::test::error_of;

constexpr std::uint32_t kGenerator = 0x00050001;

// A level with the player at the origin looking along +y, one generator
// whose spawn node lies 40 units behind the player, and the generator step
// over it; a spawned NPC is an AI actor of the world with a controller of
// its own.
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

    Level() {
        ai.actors = &actor_host;
        ai.camera_position = [] { return std::array<float, 4>{0, 0, 0, 1}; };
        tovik::PopulationNpc record;
        record.id = 0x00030000;
        population.npcs = {record};
        tovik::PopulationNode node;
        node.id = 0x00060001;
        node.position = {0, -40, 0};
        population.nodes = {node};
        tovik::NpcPathNode path;
        path.position = {0, -40, 0};
        nodes.nodes.push_back(path);
        tovik::PopulationGenerator generator;
        generator.id = kGenerator;
        generator.label = "GUARD";
        generator.spawn_nodes = {node.id};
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
    EXPECT_EQ(made, (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{actor, record.object_id}}));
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
    // A spawned NPC that leaves its generator alive is despawned; its
    // deferred release waits for the NPC AI's teardown.
    level.host->max_active_npcs = 1;
    level.step->frame(1);
    ASSERT_EQ(level.step->records().size(), 1u);
    const std::uint32_t actor = level.step->records().begin()->first;
    const auto& record = level.step->records().begin()->second;
    level.world.deactivate(actor, false);
    EXPECT_EQ(error_of([&] { level.step->frame(2); }),
              "Generator " + std::to_string(kGenerator) + ": the deferred release of NPC 0x" +
                  tovik::npc_word_hex(record.network_word) +
                  " (003cb230) needs the NPC AI's spawned-NPC teardown (delete_spawned_npc), "
                  "which is not built into this version yet");
}

}  // namespace
}  // namespace level_generators_test
