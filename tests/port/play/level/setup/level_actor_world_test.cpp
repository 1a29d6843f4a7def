#include "level_actor_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "actor_world_random.h"
#include "col5_fixture.h"
#include "error_text.h"
#include "level_npc_services.h"
#include "level_sky.h"
#include "population_fixture.h"
#include "npc_ai_component.h"
#include "npc_ai_controller.h"
#include "play_options.h"
#include "solo_npc_actor_host.h"

namespace level_actor_world_test {
namespace {

using namespace tovik;
using namespace tovik::play;
using tovik::test::error_of;

// A one-triangle geometry, enough for the world to hold.
std::vector<std::uint8_t> one_triangle() {
    return tovik::test::write_col5(
               tovik::test::one_leaf_col5({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {{1.0f, {0, 1, 2}}}))
        .bytes;
}

SoloCollisionWorld level_collision() {
    SoloCollisionWorld collision;
    collision.add_geometry(one_triangle(), "ground.col", std::nullopt);
    return collision;
}

std::uint64_t handle_of(std::uint64_t index) { return index + ActorWorld::kFirstHandleBase; }

TEST(LevelActorWorld, ThePlayerIsActorZeroOfAWorldAroundTheLevelCollision) {
    std::ostringstream out;
    SoloActorConfig start;
    start.position = {1, 2, 3, 1};
    const auto level = make_level_actor_world(level_collision(), start, {}, out);
    EXPECT_EQ(level->player, 0u);
    ASSERT_EQ(level->world->size(), 1u);
    EXPECT_EQ(level->world->agent_slot(0), std::optional<std::uint64_t>(0));
    EXPECT_EQ(level->world->collision_world().geometry_count(), 1u);
    EXPECT_EQ(level->world->collision_world().geometry_name(1), "ground.col");
    EXPECT_EQ(out.str(), "");
}

// The filters answer by their slots: empty slots let every kind and object
// through and keep NI event objects out; filled slots decide.
TEST(LevelActorWorld, CollisionFiltersReadTheirSharedSlots) {
    std::ostringstream out;
    SoloCollisionWorld collision = level_collision();
    collision.set_geometry_owner(1, 7);
    const auto level = make_level_actor_world(std::move(collision), {}, {}, out);
    const SoloCollisionWorld& world = level->world->collision_world();
    const Bounds around{{-5, -5, -5}, {5, 5, 5}};
    EXPECT_EQ(world.gather(around).size(), 1u);

    level->filters->object = [](std::uint64_t owner) { return owner != 7; };
    EXPECT_EQ(world.gather(around).size(), 0u);
    level->filters->object = nullptr;
    EXPECT_EQ(world.gather(around).size(), 1u);
}

TEST(LevelActorWorld, ContactsAreQueuedEachTimeAndPrintedOncePerPair) {
    std::ostringstream out;
    const auto level = make_level_actor_world(level_collision(), {}, {}, out);
    ActorWorld& world = *level->world;
    world.add_player({}, nullptr, std::nullopt, {}, true);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bumps;
    level->contacts.pairs = &bumps;
    world.movement_host().send_action(handle_of(1), handle_of(0), 7);
    world.movement_host().send_action(handle_of(1), handle_of(0), 7);
    world.movement_host().send_action(handle_of(0), handle_of(1), 7);
    EXPECT_EQ(bumps,
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 0}, {1, 0}, {0, 1}}));
    EXPECT_EQ(out.str(),
              "Actor contact (001e7f40): actor 1 adjusted against actor 0; action 7 queued to the "
              "AI Sound System (0016b380)\n"
              "Actor contact (001e7f40): actor 0 adjusted against actor 1; action 7 queued to the "
              "AI Sound System (0016b380)\n");
}

// The movement order follows the think list, not the order the actors were
// added; a think-list entry of no actor is an error.
TEST(LevelActorWorld, MovementOrderFollowsTheThinkList) {
    std::ostringstream out;
    const auto level = make_level_actor_world(level_collision(), {}, {}, out);
    ActorWorld& world = *level->world;
    NpcAiComponent first, second, third, stray;
    for (int i = 0; i < 3; ++i) world.add_player({}, nullptr, std::nullopt, {}, true);
    level->ai_actors = {{&first, 1}, {&second, 2}, {&third, 3}};
    NpcAiSystem ai;
    const auto think = [&](NpcAiComponent* component) {
        NpcThinkListEntry entry;
        entry.component = component;
        ai.think_list.push_back(entry);
    };
    for (NpcAiComponent* c : {&third, &first, &second}) think(c);
    install_movement_order(*level, ai);

    EXPECT_EQ(world.movement_host().link_query(), 3u);
    EXPECT_EQ(world.movement_host().movement_list(), (std::vector<std::uint64_t>{3, 1, 2}));

    // The level's list reordered, grown and shrunk between frames: the
    // world's order still follows the think list.
    level->ai_actors = {{&second, 2}, {&third, 3}, {&first, 1}};
    EXPECT_EQ(world.movement_host().link_query(), 3u);
    EXPECT_EQ(world.movement_host().movement_list(), (std::vector<std::uint64_t>{3, 1, 2}));
    level->ai_actors.insert(level->ai_actors.begin(), {&stray, 1});
    level->ai_actors.erase(level->ai_actors.begin());
    level->ai_actors[1].actor = 1;
    level->ai_actors[2].actor = 3;
    EXPECT_EQ(world.movement_host().link_query(), 3u);
    EXPECT_EQ(world.movement_host().movement_list(), (std::vector<std::uint64_t>{1, 3, 2}));
    level->ai_actors = {{&first, 1}, {&second, 2}, {&third, 3}};

    // An actor the world no longer holds drops out.
    level->ai_actors[0].actor = 9;
    EXPECT_EQ(movement_order(ai, level->ai_actors, world), (std::vector<std::uint64_t>{3, 2}));
    EXPECT_EQ(world.movement_host().link_query(), 2u);
    EXPECT_EQ(world.movement_host().movement_list(), (std::vector<std::uint64_t>{3, 2}));

    think(&stray);
    EXPECT_EQ(error_of([&] { world.movement_host().link_query(); }),
              "Actor movement list: a think-list entry without an NPC actor");
}

// The world keeps the movement list it made for the first mover of a frame;
// whatever changes between two movers' questions (the think list, the
// level's AI actors, the world's actors added or made agents), the
// list it answers and whether it may push an unfriendly mover are what a
// list made afresh gives.
TEST(LevelActorWorld, TheKeptMovementListIsWhatAFreshOneGivesAfterEachChange) {
    std::ostringstream out;
    const auto level = make_level_actor_world(level_collision(), {}, {}, out);
    ActorWorld& world = *level->world;
    std::vector<NpcAiComponent> components(6);
    for (int i = 0; i < 4; ++i) world.add_player({}, nullptr, std::nullopt, {}, true);
    level->ai_actors = {{&components[0], 1}, {&components[1], 2}, {&components[2], 3},
                        {&components[3], 5}};
    NpcAiSystem ai;
    const auto think = [&](int c) {
        NpcThinkListEntry entry;
        entry.component = &components[static_cast<std::size_t>(c)];
        ai.think_list.push_back(entry);
    };
    for (int c : {2, 0, 1, 3}) think(c);
    install_movement_order(*level, ai);
    // An actor of the list pushes an unfriendly mover when it is there, not
    // deleted, and a player or an agent.
    const auto fresh_may_push = [&] {
        for (const std::uint64_t a : movement_order(ai, level->ai_actors, world))
            if (world.is_agent(a) || world.actor(a).is_player()) return true;
        return false;
    };
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Change> changes = {
        {"nothing", [] {}},
        {"an entry thinks", [&] { think(4); level->ai_actors.push_back({&components[4], 4}); }},
        {"an entry stops thinking",
         [&] { ai.think_list.remove_if([&](const auto& e) { return e.component == &components[0]; }); }},
        {"an AI actor's slot changes in place", [&] { level->ai_actors[1].actor = 4; }},
        {"the world grows to an actor the list named past its end",
         [&] { world.add_player({}, nullptr, std::nullopt, {}, true); }},
        {"an actor becomes an agent", [&] { world.set_agent_slot(1, 2); }},
        {"the think list is given anew", [&] { ai.think_list.clear(); think(1); think(3); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        for (int mover = 0; mover < 2; ++mover) {
            const std::vector<std::uint64_t> fresh = movement_order(ai, level->ai_actors, world);
            EXPECT_EQ(world.movement_host().link_query(), fresh.size());
            EXPECT_EQ(world.movement_host().movement_list(), fresh);
            EXPECT_EQ(world.movement_host().movement_list_may_push_unfriendly(), fresh_may_push());
        }
    }
}

// A population with one light environment of far distance 250, and its
// light sections, which read its bytes.
struct OneEnvironment {
    LevelPopulation pop;
    LevelLightSections made;
    OneEnvironment() {
        Population population;
        population.environments.resize(1);
        population.environments[0].scalars[6] = 250.0f;  // the far distance
        pop.bytes = tovik::test::pop_file_of(population, {});
        pop.population = load_population(pop.bytes);
        made = level_light_sections(pop);
    }
};

// The NPC AI reads the player's actor where it stands now, and sees and
// wakes as far as the level's current environment reaches; a level without
// one fails.
TEST(LevelActorWorld, TheNpcAiSeesThePlayerAndTheFarDistance) {
    std::ostringstream out;
    SoloActorConfig start;
    start.position = {1, 2, 3, 1};
    const auto level = make_level_actor_world(level_collision(), start, {}, out);
    NpcAiSystem ai;
    const OneEnvironment lights;
    EXPECT_EQ(error_of([&] { link_npc_ai_to_level(ai, *level, {}); }),
              "level lights: ENV: section missing (001c12a0 reads its count past the end of the "
              "file)");
    EXPECT_FALSE(ai.player_position);
    link_npc_ai_to_level(ai, *level, lights.made.sections);
    EXPECT_EQ(ai.search_radius, 250.0f);
    ASSERT_TRUE(ai.player_position);
    EXPECT_EQ(ai.player_position(), level->world->actor(0).position());
    level->world->actor(0).set_placement({4, 5, 6, 1}, 0, 0);
    EXPECT_EQ(ai.player_position(), level->world->actor(0).position());
}

// A dying NPC that stands on nothing asks its ground probe, which looks
// 100 units down the level's own collision: over the floor it finds ground;
// past the floor's edge it finds none and asks the actor to fall (request
// bit 2). The level link alone must give the probe its world, whenever the
// NPC dies.
TEST(LevelActorWorld, TheNpcAisGroundProbeLooksDownTheLevelsCollision) {
    std::ostringstream out;
    const auto level = make_level_actor_world(level_collision(), {}, {}, out);
    NpcAiSystem ai;
    const OneEnvironment lights;
    link_npc_ai_to_level(ai, *level, lights.made.sections);
    SoloNpcActorHost actors;
    ai.actors = &actors;
    NpcNodeGraph nodes;
    nodes.nodes.resize(1);
    std::uint64_t random = 5;
    NpcAiController npc(ai, nodes, 0, 3, random);
    struct Case {
        std::array<float, 4> at;
        bool ground;
    };
    const Case cases[] = {{{0.25f, 0.25f, 1.0f, 1.0f}, true},
                          {{0.25f, 0.25f, 60.0f, 1.0f}, true},
                          {{5.0f, 5.0f, 1.0f, 1.0f}, false},
                          {{0.25f, 0.25f, 200.0f, 1.0f}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at[2]);
        SoloActorConfig config;
        config.position = c.at;
        const std::uint64_t index = level->world->add_player(config, nullptr, std::nullopt, {}, true);
        SoloActorSimulation& actor = level->world->actor(index);
        NpcAiHost host = npc.host(actor);
        bool ground = !c.ground;
        EXPECT_EQ(error_of([&] { ground = host.ground_probe(); }), "");
        EXPECT_EQ(ground, c.ground);
        EXPECT_EQ((actor.request_word() & 2u) != 0, !c.ground);
    }
}

// A level file of version 70 gives each PNT record 88 bytes; the light set
// reads the records as the population reader decoded them, so a light's
// range, value and both flag bytes come through (read from the file's
// bytes, two records would be refused as not a whole number of records,
// and ten would be read as eleven wrong ones).
TEST(LevelActorWorld, ThePntLightsReachTheLightSetAsThePopulationReaderDecodedThem) {
    Population population;
    population.environments.resize(1);
    population.environments[0].scalars[6] = 250.0f;
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{10}}) {
        SCOPED_TRACE(count);
        population.point_lights.clear();
        for (std::size_t i = 0; i < count; ++i) {
            PopulationPointLight light;
            light.value_a = 3;
            light.value_b = static_cast<std::uint32_t>(i + 1);
            light.value_c = light.value_d = 0xFFFFFFFFu;
            light.vector_a = {4, 12, 3.5f};
            light.vector_b = {0.5f, 0.75f, 1.0f};
            light.scalar_a = 1.0f;
            light.scalar_b = 10.0f + static_cast<float>(i);
            light.vector_c = {0, 0, -1};
            light.scalar_c = 60.0f;
            light.scalar_d = 30.0f;
            light.byte_a = 1;
            light.byte_b = i % 2 == 0 ? 1 : 0;
            light.byte_c = i % 2 == 0 ? 0 : 1;
            light.scalar_e = 0.25f;
            population.point_lights.push_back(light);
        }
        LevelPopulation pop;
        pop.bytes = tovik::test::pop_file_of(population, {});
        pop.population = load_population(pop.bytes);
        ASSERT_EQ(pop.population.point_lights.size(), count);
        const LevelLightSections made = level_light_sections(pop);
        ASSERT_EQ(made.pnt.size(), count * kPntRecordSize);
        const LightSections sections = select_level_light_pools(made.sections);
        ASSERT_TRUE(sections.pnt);
        ASSERT_EQ(sections.pnt->size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            const PntRecord& r = (*sections.pnt)[i];
            EXPECT_EQ(r.group, 3u);
            EXPECT_EQ(r.number, i + 1);
            EXPECT_EQ(r.link_group, 0xFFFFFFFFu);
            EXPECT_EQ(r.position, (std::array<float, 3>{4, 12, 3.5f}));
            EXPECT_EQ(r.colour, (std::array<float, 3>{0.5f, 0.75f, 1.0f}));
            EXPECT_EQ(r.range, 10.0f + static_cast<float>(i));
            EXPECT_EQ(r.direction, (std::array<float, 3>{0, 0, -1}));
            EXPECT_EQ(r.outer_angle, 60.0f);
            EXPECT_EQ(r.has_value, 1);
            EXPECT_EQ(r.flag_a, i % 2 == 0 ? 1 : 0);
            EXPECT_EQ(r.flag_b, i % 2 == 0 ? 0 : 1);
            EXPECT_EQ(r.value, 0.25f);
        }
        const LevelLights lights = build_level_lights(sections, {});
        ASSERT_EQ(lights.spot_pool.size(), count);
        EXPECT_EQ(lights.spot_pool[0].flags, 0x08);
        if (count > 1) {
            EXPECT_EQ(lights.spot_pool[1].flags, 0x10);
        }
    }
}

TEST(LevelActorWorld, MissionScriptsWithoutHostedAiSayTheirNativesAreDeferred) {
    struct Case {
        bool mission_scripts;
        bool activate_all;
        const wchar_t* tuning;
        bool hosted;
        std::string printed;
    };
    const std::string deferred =
        "Mission script NPCs not hosted (no --navigation-tuning): the AI natives are deferred\n";
    const Case cases[] = {
        {false, false, L"", false, ""},
        {true, false, L"", false, deferred},
        {true, false, L"nav.bin", true, ""},
        {true, true, L"", true, ""},
        {false, true, L"", true, ""},
    };
    for (const Case& c : cases) {
        PlayOptions options;
        options.mission_scripts = c.mission_scripts;
        options.activate_all = c.activate_all;
        options.navigation_tuning = c.tuning;
        std::ostringstream out;
        EXPECT_EQ(report_ai_hosting(options, out), c.hosted);
        EXPECT_EQ(out.str(), c.printed);
    }
}

}  // namespace
}  // namespace level_actor_world_test
