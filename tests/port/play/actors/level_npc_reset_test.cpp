/*
 * Rebuilds a level NPC through the script call reset_npc and checks what is kept, what is replaced
 * and what is refused. The Level fixture wires a world, an AI system, a figure, a roster record
 * and the script NPC table together, then installs the reset on that table. Its build_body and
 * teardown callbacks log their calls, so a test can tell how far a reset got. The tests go through
 * the script table, except the one on the checks, which calls reset_npc_actor directly to pass
 * numbers and actors that do not match.
 */
#include "level_npc_reset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "actor_fixtures.h"
#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "combat_pilot_fixture.h"
#include "combat_play.h"
#include "error_text.h"
#include "level_npc_figures.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_roster.h"
#include "solo_npc_actor_host.h"

namespace level_npc_reset_test {
namespace {

using tovik::test::error_of;

// The player and one authored NPC, number 2 of roster record 1, standing at
// (3, 4, 0) with 30 of its 120 hit points left; the script NPCs know it.
// The body builder hands out figures without parts drawn, each with an
// animation model of its own.
struct Level {
    // The members depend on their order: the world is handed addresses of these animation models,
    // and the initialisers of player and level further down use members declared above them.
    tovik::test::RecordingAnimation player_animation, npc_animation;
    // Held by pointer so that a model's address stays valid when a later rebuild makes the vector
    // grow.
    std::vector<std::unique_ptr<tovik::test::RecordingAnimation>> animations;
    tovik::ActorWorld world = tovik::test::empty_world();
    // Added first, the player is actor 0 and the NPC that the constructor adds becomes actor 1;
    // the expected log lines and the combat configuration rely on these ids.
    std::uint64_t player =
        world.add_player(tovik::test::npc_config(), &player_animation, tuning(), {}, true);

    static tovik::ActorAnimationTuning tuning() {
        tovik::ActorAnimationTuning made;
        made.duration = 0.5f;
        return made;
    }
    tovik::SoloNpcActorHost actor_host;
    tovik::NpcAiSystem ai;
    tovik::NpcNodeGraph nodes;
    std::vector<std::shared_ptr<tovik::play::LevelNpcFigure>> figures;
    std::vector<tovik::NpcRosterEntry> roster;
    std::unique_ptr<tovik::ActorWorldScriptNpcs> npcs;
    std::ostringstream out;
    std::vector<std::string> labels;
    bool builds_parts = true;
    std::uint8_t rebuilt = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hands;  // actor, hand released
    std::vector<std::pair<std::uint32_t, std::uint32_t>> slots;  // actor, effect slot off
    std::uint64_t actor = 0;
    // Refers to the members above instead of copying them: a test that clears the roster after
    // construction sees the reset fail for want of a record.
    tovik::play::NpcResetLevel level{world, ai, nodes, figures, roster, {}, tuning(), "idle", 0.25f,
                                     out};

    Level() {
        ai.actors = &actor_host;
        auto figure = std::make_shared<tovik::play::LevelNpcFigure>();
        figure->identity = 1;
        figure->actor_id = 0x20;
        figure->parameters.health = 80;  // the record's; the actor's maximum grew since
        figure->parameters.present = 1;
        std::uint64_t random = 1;
        figure->controller = std::make_unique<tovik::NpcAiController>(ai, nodes, -1, 0x20, random);
        tovik::SoloActorConfig config = tovik::test::npc_config();
        config.position = {3.0f, 4.0f, 0.0f, 1.0f};
        tovik::SoloActorController controller;
        controller.ai = figure->controller.get();
        actor = world.add_ai_actor(config, &npc_animation, {}, controller, false, {});
        // Ties the figure to its world actor. The reset looks the figure up by this id, so a call
        // for actor 7 finds none.
        figure->actor = actor;
        world.actor(actor).health().max_hit_points = 120;
        world.actor(actor).health().hit_points = 30.0f;
        figures.push_back(figure);
        tovik::NpcRosterEntry entry;
        entry.record_index = 1;
        // The number the scripts use for this NPC. It has to match the one given to npcs->add
        // below, because the reset finds the roster record by it: number 2 finds this entry,
        // number 3 finds nothing.
        entry.record_word = 2;
        entry.kind = 2;
        entry.item_words = {0xFFFFFFFFu, 0xFFFFFFFFu};
        roster.push_back(entry);
        npcs = std::make_unique<tovik::ActorWorldScriptNpcs>(world, ai, player);
        npcs->add(2, actor, *figure->controller);

        // The label is logged before the builder can give up, so an empty list of labels proves
        // that the reset never asked for a body. An empty result stands for a look that resolves
        // no parts.
        level.build_body = [this](const tovik::NpcRosterEntry&, const std::string& label,
                                  const tovik::Matrix16&)
            -> std::optional<tovik::play::RebuiltNpcBody> {
            labels.push_back(label);
            if (!builds_parts) return std::nullopt;
            animations.push_back(std::make_unique<tovik::test::RecordingAnimation>());
            // The body carries a plain pointer to its animation model; the fixture's vector stays
            // the owner.
            return tovik::play::RebuiltNpcBody{std::make_shared<tovik::play::LevelNpcFigure>(),
                                               animations.back().get()};
        };
        level.rebuilt = &rebuilt;
        level.teardown_steps.effect_slot_off = [this](std::uint32_t a, std::uint32_t slot) {
            slots.push_back({a, slot});
        };
        level.teardown_steps.release_hand = [this](std::uint32_t a, std::uint32_t hand) {
            hands.push_back({a, hand});
        };
        // The installed reset works on this level object itself, not on a snapshot: the combat
        // test fills in its combat members after this call and the reset uses them. A Level must
        // therefore stay where it was constructed.
        tovik::play::install_npc_reset(*npcs, level);
    }
};

TEST(LevelNpcReset, AnAuthoredNpcIsRebuiltInPlace) {
    Level l;
    const tovik::NpcAiController* old = l.figures[0]->controller.get();
    l.world.activate(l.actor);
    // Activated first, so that finding the actor disabled afterwards is the work of the reset and
    // not just its starting state.
    ASSERT_TRUE(l.world.actor(l.actor).enabled());
    ASSERT_TRUE(l.npcs->reset_npc(2));
    // Inactive until the script activates it again.
    EXPECT_FALSE(l.world.actor(l.actor).enabled());
    // Same actor and number, a new controller that the scripts now reach.
    EXPECT_EQ(l.npcs->actor_key(2), l.actor);
    tovik::NpcAiController& now = l.npcs->controller_of(2);
    // Compares addresses only; the old controller must not be read here, since the reset has
    // replaced it.
    EXPECT_NE(&now, old);
    EXPECT_EQ(&now, l.figures[0]->controller.get());
    EXPECT_EQ(now.loaded_with_level, 1);
    // The figure keeps the roster record, key and maximum health, not the
    // hit points that were left.
    const tovik::play::LevelNpcFigure& figure = *l.figures[0];
    EXPECT_EQ(figure.identity, 1u);
    EXPECT_EQ(figure.actor_id, 0x20u);
    // The figure started with 80 from its record and the actor with 30 of 120 hit points, so 120
    // can only have come from the actor's maximum.
    EXPECT_EQ(figure.parameters.health, 120);
    EXPECT_EQ(figure.actor, l.actor);
    const tovik::Float4 at = l.world.actor(l.actor).position();
    EXPECT_EQ(at[0], 3.0f);
    EXPECT_EQ(at[1], 4.0f);
    EXPECT_EQ(l.labels, (std::vector<std::string>{"NPC record 1 (ResetNpc)"}));
    EXPECT_EQ(l.rebuilt, 1);
    // The old controller's teardown let go of both hands.
    EXPECT_EQ(l.hands, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 0}, {1, 1}}));
    const std::string line = l.out.str();
    // Searching backwards from position 0 makes this a test of the line's beginning. The number of
    // child calls that follows is left open, and the rest of the line is matched separately.
    EXPECT_EQ(line.rfind("ResetNpc 00148600 of NPC 2 at frame 0: actor 1 destroyed (001b57c0, ", 0),
              0u)
        << line;
    EXPECT_NE(line.find(" child calls), rebuilt (001b8130) in place as actor 1: inactive, node -1, "
                        "health 120, serial -1, at (3, 4, 0)\n"),
              std::string::npos)
        << line;
}

// In a combat level the rebuilt NPC is the session's again: its starting
// weapon from the roster record, its combat link, and the teardown let go of
// what the session held for the old one.
TEST(LevelNpcReset, ACombatLevelsNpcGetsItsCombatSideAgain) {
    Level l;
    tovik::WeaponDatabase database = tovik::test::pilot_weapons();
    tovik::TeamTable teams{};
    tovik::default_team_table(teams);
    tovik::CombatPlayConfig c;
    c.player = 0;
    // The lists below have one entry for each actor id, the player's at 0 and the NPC's at 1; 0x20
    // is the same key the figure holds.
    c.object_ids = {100, 0x20};
    c.models = {std::nullopt, std::nullopt};
    c.inventory_flags = {true, true};
    c.loadouts = {{-1, -1, 0}, {-1, -1, 0}};
    c.frame_counter_start = 50;
    c.increased_ammo_unlock = false;
    c.bullet_static_hit = [](const tovik::CombatPoint&,
                             const std::optional<tovik::BulletStaticHit>&, std::uint64_t) {
        return std::optional<tovik::BulletStaticHit>();
    };
    c.effect_id = [](std::int32_t n) { return n; };
    c.team_of = [](std::uint64_t actor) { return actor == 0 ? 0 : 4; };
    // The session gets the address of the table, so the table is declared before the session and
    // outlives it.
    c.team_matrix = &teams;
    c.throws = tovik::test::quiet_throw_config(2);
    l.world.actor(l.player).status_record().inventory_view = 1;
    l.world.actor(l.actor).status_record().inventory_view = 1;
    tovik::CombatPlaySession session(l.world, database, std::move(c));
    tovik::test::install_quiet_tracers(session.combat_world().effect_services);
    l.level.combat = &session;
    // Takes the place of the fixture's logging callbacks, so hands and slots are not recorded in
    // this test.
    l.level.teardown_steps = tovik::play::combat_teardown_steps(session);
    l.level.motion_registry = [](const tovik::play::LevelNpcFigure&) {
        return std::optional<tovik::SecondaryMotionRegistry>(tovik::SecondaryMotionRegistry{});
    };
    // Set after the session was made with empty loadouts, so the gun can reach the inventory only
    // through the reset.
    l.roster[0].item_words = {static_cast<std::uint32_t>(tovik::test::kGun), 0xFFFFFFFFu};

    // Fetches the inventory anew on each call, so the same check serves before and after the
    // rebuild.
    const auto armed = [&] {
        const tovik::WeaponInventory& w = session.combat_world().inventory(l.actor);
        return std::any_of(w.slots.begin(), w.slots.end(),
                           [](const auto& slot) { return slot.weapon_id == tovik::test::kGun; });
    };
    ASSERT_FALSE(armed());
    ASSERT_TRUE(l.npcs->reset_npc(2));
    EXPECT_TRUE(armed());
    EXPECT_TRUE(l.npcs->controller_of(2).combat_link.inventory);
}

TEST(LevelNpcReset, ItsChecksComeBeforeAnythingChanges) {
    struct Case {
        const char* name;
        std::function<void(Level&)> change;
        std::uint32_t npc;
        std::uint64_t actor;
        std::string error;
    };
    // The first case fails on the figure although number 2 has a record. In the last two the
    // figure of actor 1 is found and the lookup by number fails, once for an unknown number and
    // once for an empty roster.
    const std::vector<Case> cases = {
        {"no figure", {}, 2, 7, "ResetNpc 00148600: no NPC figure for actor 7"},
        {"spawned", [](Level& l) { l.figures[0]->spawned = true; }, 2, 1,
         "ResetNpc 00148600: a generator-spawned actor passed the +3598 gate"},
        {"partner",
         [](Level& l) { l.figures[0]->kind = tovik::play::LevelNpcFigure::Kind::partner; }, 2, 1,
         "ResetNpc 00148600 of the co-op partner (port-only actor) is not hosted"},
        {"another number", {}, 3, 1, "ResetNpc 00148600: NPC 3 has no roster record"},
        {"no record", [](Level& l) { l.roster.clear(); }, 2, 1,
         "ResetNpc 00148600: NPC 2 has no roster record"},
    };
    for (const Case& c : cases) {
        Level l;
        // The cases without a change hold an empty function, and calling one would throw
        // std::bad_function_call.
        if (c.change) c.change(l);
        int deactivated = 0;
        EXPECT_EQ(error_of([&] {
                      tovik::play::reset_npc_actor(l.level, c.npc, c.actor, [&] { ++deactivated; });
                  }),
                  c.error)
            << c.name;
        // Neither the deactivation nor the body builder has run, so a refused reset has not begun
        // to take the NPC apart.
        EXPECT_EQ(deactivated, 0) << c.name;
        EXPECT_TRUE(l.labels.empty()) << c.name;
    }
}

TEST(LevelNpcReset, ALookWithoutPartsFailsTheRebuild) {
    Level l;
    // Unlike the checks above, this failure shows up only when the body builder has been called
    // and returned nothing.
    l.builds_parts = false;
    EXPECT_EQ(error_of([&] { l.npcs->reset_npc(2); }),
              "ResetNpc 00148600: NPC 2's manifest resolves no parts");
}

TEST(LevelNpcReset, AGeneratorSpawnedNpcIsLeftAlone) {
    Level l;
    // The controller's own flag decides here, while the figure's spawned flag stays unset. The
    // call still reports success to the script, but nothing is built or printed.
    l.figures[0]->controller->loaded_with_level = 0;
    EXPECT_TRUE(l.npcs->reset_npc(2));
    EXPECT_TRUE(l.labels.empty());
    EXPECT_TRUE(l.out.str().empty());
}

}  // namespace
}  // namespace level_npc_reset_test
