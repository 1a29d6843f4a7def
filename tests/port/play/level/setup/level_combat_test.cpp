#include "level_combat.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "combat_pilot_fixture.h"
#include "combat_world_fixture.h"
#include "error_text.h"
#include "figured_level.h"
#include "gun_hog_fixture.h"
#include "hud_screen_files.h"
#include "ie_file.h"
#include "ie_screen.h"
#include "input_script.h"
#include "level_frame_loop.h"
#include "level_generators.h"
#include "level_npc_figures.h"
#include "level_stealth_pass.h"
#include "npc_route_manager.h"
#include "partner_shield.h"
#include "play_sound_requests.h"
#include "npc_test_fight.h"
#include "simulation_script_world.h"

namespace level_combat_test {

using tovik::play::LevelBlasts;
using tovik::play::LevelNpcFigure;
using tovik::test::error_of;
using tovik::test::FiguredLevel;

TEST(LevelCombat, SetUpPieces) {
    // The co-op HUD names every partner's slot and object.
    struct HudCase {
        std::vector<std::uint32_t> partners;
        bool off;
        std::optional<std::string> line;
    };
    const std::vector<HudCase> huds = {
        {{}, false, std::nullopt},
        {{0x100001}, true, std::nullopt},
        {{7}, false,
         "Co-op HUD (port-only): the HUD treats agent slot 1 (object 7) as the second player "
         "(--no-coop-hud: off)\n"},
        {{7, 9}, false,
         "Co-op HUD (port-only): the HUD treats agent slots 1 (object 7), 2 (object 9) as the "
         "other players (--no-coop-hud: off)\n"},
    };
    for (const HudCase& c : huds) EXPECT_EQ(tovik::play::coop_hud_line(c.partners, c.off), c.line);

    // Exactly one GEARPACK member, whatever follows its first ".".
    struct GearCase {
        std::vector<std::string> members;
        std::string answer;
    };
    const std::vector<GearCase> gears = {
        {{"PISTOL.GUN", "GEARPACK.GUN", "GEARPACK.SKL.X"}, "Combat: the mission WPN.HOG has 2 GEARPACK members"},
        {{"PISTOL.GUN", "GEARPACKS.GUN"}, "Combat: the mission WPN.HOG has 0 GEARPACK members"},
        {{"PISTOL.GUN", "GEARPACK.GUN"}, "GEARPACK.GUN"},
        {{"GEARPACK"}, "GEARPACK"},
    };
    for (const GearCase& c : gears) {
        std::string answer;
        const std::string error = error_of([&] { answer = tovik::play::gear_pack_member(c.members); });
        EXPECT_EQ(error.empty() ? answer : error, c.answer);
    }

    // The gear pack's box is its model's, widened over its meshes: a
    // backpack's pickup box built from it has a size the player can reach.
    const tovik::BackpackBounds pack = tovik::play::gear_pack_box(tovik::test::simple_gun_hog(
        {{"PACK", "GEAR"}}, {"GEAR"}, {{-1, -1, 0}, {1, 1, 1.5f}, {1, -1, 0.75f}}));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pack[0][i], (std::array<float, 3>{-1, -1, 0})[i]) << i;
        EXPECT_EQ(pack[1][i], (std::array<float, 3>{1, 1, 1.5f})[i]) << i;
    }
    // A member that is no gun archive is refused, not taken as an empty box.
    EXPECT_NE(error_of([] { tovik::play::gear_pack_box({1, 2, 3}); }), "");

    // The agent name ends with a NUL inside the record.
    tovik::play::AgentRecord agent{};
    agent[tovik::play::kAgentNameOffset] = 'K';
    agent[tovik::play::kAgentNameOffset + 1] = 'A';
    EXPECT_EQ(tovik::play::agent_record_name(agent), "KA");
    std::fill(agent.begin() + tovik::play::kAgentNameOffset, agent.end(), std::uint8_t{'x'});
    EXPECT_EQ(error_of([&] { tovik::play::agent_record_name(agent); }),
              "00336170: an agent name without a NUL");

    EXPECT_EQ(tovik::play::combat_session_line(3, 2, false),
              "Combat session: 3 actors, 2 registered with the target manager; agent-data unlocks "
              "locked (a new game); effects not drawn (effect table answered -1, service absent); "
              "agent statistics of a new game (all zero); backpacks hosted (00257640 object, "
              "00170e20 box, 002568f0 update, pickup 00254600); throw flow hosted (hold class 1; "
              "flash, explosion)\n");
    EXPECT_NE(tovik::play::combat_session_line(3, 2, true)
                  .find("; effect table 00236f20 hosted (muzzle effects 00236a20, barrel smoke "
                        "00232120); agent"),
              std::string::npos);
}

// --goggles-item puts the item in the player's inventory through the session
// and prints what the session answers.
TEST(LevelCombat, TheGogglesItemGoesIntoThePlayersInventory) {
    tovik::test::PilotLevel level;
    level.database = tovik::test::combat_weapons(80);
    tovik::CombatPlaySession session(level.world, level.database, level.config());
    tovik::test::install_quiet_tracers(session.combat_world().effect_services);
    const auto holds = [&](std::int32_t item) {
        for (const tovik::WeaponSlot& slot : session.player_inventory().slots)
            if (slot.weapon_id == item) return true;
        return false;
    };
    EXPECT_FALSE(holds(74));
    tovik::test::PilotLevel twin_level;
    twin_level.database = tovik::test::combat_weapons(80);
    tovik::CombatPlaySession twin(twin_level.world, twin_level.database, twin_level.config());
    tovik::test::install_quiet_tracers(twin.combat_world().effect_services);
    EXPECT_EQ(tovik::play::give_goggles_item(session, 74),
              "Goggles item (port-only --goggles-item, 00143df0(inv, 74, 1, 0, 1, 0)): " +
                  twin.add_player_item(74) + "\n");
    EXPECT_TRUE(holds(74));
}

// The level's throw flow: the grenade tuning, the world's gravity and the
// none word; a thrown blast goes to the level's explosion, and a landed item
// is kept on the script clock in milliseconds (a time outside it refused).
TEST(LevelCombat, TheLevelsThrowFlowFallsWithTheWorldsGravityAndKeepsLandedItemsOnTheScriptClock) {
    tovik::ScriptScheduler scheduler{tovik::ScriptScheduler::kPendingLimit,
                                     tovik::ScriptScheduler::kCallbackBudget};
    std::vector<float> blasts;
    const tovik::CombatThrowConfig config = tovik::play::level_throw_config(
        3, [&blasts](const tovik::BlastRequest& r) { blasts.push_back(r.inner_radius); },
        &scheduler);
    EXPECT_EQ(config.motion_registry.size(), 3u);
    for (const auto& registry : config.motion_registry) EXPECT_FALSE(registry.has_value());
    ASSERT_TRUE(config.projectile_tuning.has_value());
    EXPECT_EQ(config.projectile_tuning->first, 2.0f);
    EXPECT_EQ(config.projectile_tuning->second, 0.7853982f);
    ASSERT_TRUE(config.gravity.has_value());
    EXPECT_EQ(*config.gravity, (tovik::CombatPoint{0.0f, 0.0f, -32.18504f, 0.0f}));
    EXPECT_EQ(config.none_word, 0xFFFFFFFFu);
    EXPECT_EQ(config.first_identity, 1u);

    tovik::BlastRequest request;
    request.inner_radius = 3.0f;
    config.explosion(request);
    EXPECT_EQ(blasts, std::vector<float>{3.0f});

    int kept_until = 0;
    config.schedule(5.0f, [&kept_until] { ++kept_until; });
    ASSERT_EQ(scheduler.pending().size(), 1u);
    EXPECT_EQ(scheduler.pending()[0].second, 5000);
    scheduler.advance(4999);
    EXPECT_EQ(kept_until, 0);
    scheduler.advance(1);
    EXPECT_EQ(kept_until, 1);
    for (const float bad : {-0.5f, 3.0e6f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(error_of([&] { config.schedule(bad, [] {}); }),
                  "Combat: a landed item's keep time outside 0 to 2^31 ms");
    }
    EXPECT_TRUE(scheduler.pending().empty());
    // Without the script clock no landed copy is kept.
    EXPECT_FALSE(tovik::play::level_throw_config(1, {}, nullptr).schedule);

    // A figure's registry names its graph's nodes over the level's clips; a
    // figure without its graph has none.
    tovik::AnimationGraphNode node;
    node.kind = 0;
    node.name = "reload_pistol";
    node.leaf.key = "reload_clip";
    node.leaf.duration = 1.0f;
    tovik::AnimationGraphManifest manifest{
        tovik::AnimationGraph({node}), "guard", {}, 0.25f, {}, 1, 1, 1, 1, {}};
    const tovik::AnimationClipLibrary clips;
    LevelNpcFigure figure;
    EXPECT_FALSE(tovik::play::figure_motion_registry(figure, clips).has_value());
    figure.figure.graph = &manifest;
    const auto registry = tovik::play::figure_motion_registry(figure, clips);
    ASSERT_TRUE(registry.has_value());
    EXPECT_EQ(registry->resolve("reload_pistol"), 0);
    EXPECT_EQ(error_of([&] { registry->entry(0); }),
              "Combat throws: the clip \"reload_clip\" of motion node 0 is not in the clip bank");
}

// An NPC that joins after the setup (a generator's spawn grows the level's
// figure list, which may move it) has its team read from the list as it is
// now; the setup's own view of the list would miss it or read freed memory.
TEST(LevelCombat, TheSessionReadsTheTeamOfAnNpcThatJoinsAfterTheSetup) {
    FiguredLevel level;
    std::ostringstream out;
    tovik::play::LevelCombatInputs in = level.inputs();
    in.live_figures = &level.figures;
    const std::unique_ptr<tovik::play::LevelCombat> combat =
        tovik::play::set_up_level_combat(std::move(in), out);
    const std::uint64_t actor = level.actors.add_npc();
    auto figure = std::make_shared<LevelNpcFigure>();
    figure->actor = actor;
    figure->actor_id = 503;
    figure->controller =
        std::make_unique<tovik::NpcAiController>(level.system, level.nodes, -1, 0, level.rng);
    tovik::set_team(figure->controller->component, 9);
    level.figures.shrink_to_fit();
    level.figures.push_back(std::move(figure));  // the list moves
    level.actors.world.actor(actor).status_record().inventory_view = 1;
    // The level's throw flow takes the joining NPC with a motion registry.
    combat->session->append_actor(503, std::nullopt, false, {}, tovik::SecondaryMotionRegistry{});

    const tovik::NpcCombatLink link = combat->session->npc_combat_link(1);
    const struct {
        std::uint64_t actor;
        std::int32_t team;
    } cases[] = {{1, 6}, {2, 6}, {actor, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actor);
        const auto view = link.awareness_view(level.actors.world.actor(c.actor).handle());
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(view->team, c.team);
    }
}

TEST(LevelCombat, TheSessionTakesTheObjectIdTableAndTheFiguresTeams) {
    FiguredLevel level;
    std::ostringstream out;
    const std::unique_ptr<tovik::play::LevelCombat> combat =
        tovik::play::set_up_level_combat(level.inputs(), out);
    EXPECT_EQ(combat->stage.actor_ids, (std::vector<std::int32_t>{500, 501, 502}));
    EXPECT_EQ(combat->stage.session, combat->session.get());
    EXPECT_EQ(combat->gear_pack, "GEARPACK.GUN");
    EXPECT_EQ(combat->agent_name, "");
    EXPECT_EQ(combat->session->object_id(0x100002), 502);
    EXPECT_EQ(combat->session->actor_of(501), 0x100001u);
    // The player starts with its weapon.
    EXPECT_EQ(combat->session->combat_world().inventory(0).slots[0].weapon_id, 0);
    EXPECT_EQ(out.str(), tovik::play::combat_session_line(3, 3, false));
    // The player's pad zooms its weapon's view; an NPC has no pad hooks.
    EXPECT_TRUE(level.actors.world.actor(0).pad_combat_hooks().weapon_zoom);
    EXPECT_FALSE(level.actors.world.actor(1).pad_combat_hooks().weapon_zoom);

    // An NPC without its figure, and the checks that run before the session.
    struct Case {
        const char* what;
        std::function<void(FiguredLevel&, tovik::play::LevelCombatInputs&)> adjust;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"figure missing", [](FiguredLevel& l, auto& in) { in.figures = std::span(l.figures).first(1); },
         "Combat: an actor without an NPC figure"},
        {"no gear pack", [](FiguredLevel&, auto& in) { in.wpn_hog_members.clear(); },
         "Combat: the mission WPN.HOG has 0 GEARPACK members"},
        {"agent name", [](FiguredLevel&, auto& in) { in.agent.fill(1); },
         "00336170: an agent name without a NUL"},
    };
    for (const Case& c : cases) {
        FiguredLevel fresh;
        tovik::play::LevelCombatInputs in = fresh.inputs();
        c.adjust(fresh, in);
        EXPECT_EQ(error_of([&] { tovik::play::set_up_level_combat(in, out); }), c.error) << c.what;
    }
}

// A backpack's pickup menu is built on the HUD's screen, which the combat
// set-up hands over when the level has its HUD: with it the session's menu
// opening goes past the screen (here to the backpack it is asked for);
// without it the menu is refused naming the missing screen.
TEST(LevelCombat, ThePickupMenuOpensOnTheHudsScreen) {
    // The made-up level's own HUD screen.
    const std::vector<std::uint8_t> bytes = tovik::test::hud_screen_file("IARCADEN_METERS");
    tovik::IeScreen screen{tovik::parse_ie_file(bytes.data(), bytes.size()), 0, nullptr};
    struct Case {
        bool with_screen;
        std::string error;
    };
    const std::vector<Case> cases = {
        {true, "Combat play: not a backpack address of the session"},
        {false,
         "Combat play: 001762c0 creates the Triangle confirm menu 00253070 (HUD *004ffc2c screen "
         "+54) and the session has no HUD screen"},
    };
    for (const Case& c : cases) {
        FiguredLevel level;
        tovik::play::LevelCombatInputs in = level.inputs();
        if (c.with_screen) in.menu_screen = &screen;
        std::ostringstream out;
        const std::unique_ptr<tovik::play::LevelCombat> combat =
            tovik::play::set_up_level_combat(std::move(in), out);
        EXPECT_EQ(error_of([&] { combat->session->open_pickup_menu(0x1234, 1, false); }), c.error)
            << c.with_screen;
        EXPECT_FALSE(combat->session->pickup_menu_open());
    }
}

// The zoom of a combat level: the player's pad zooms a scoped weapon in the
// aim view; the step's combat stage reports each zoom sound with the
// player's object ID and the zoom level the weapon block holds. The block
// starts at 180 degrees, which the first step clamps to the widest level, so
// the view moves, and the sound starts, from the second step on; letting go
// stops it.
TEST(LevelCombat, ThePlayersWeaponZoomSoundsReachTheCombatStage) {
    FiguredLevel level;
    tovik::WeaponRecord& gun = level.database.records[0];
    tovik::set_weapon_record_u32(gun, tovik::weapon_field::kZoomMin, std::bit_cast<std::uint32_t>(1.0f));
    tovik::set_weapon_record_u32(gun, tovik::weapon_field::kZoomMax, std::bit_cast<std::uint32_t>(4.0f));
    tovik::set_weapon_record_u32(gun, tovik::weapon_field::kSmoothZoom, 1);
    tovik::set_weapon_record_u32(gun, tovik::weapon_field::kZoomSweepTime,
                                 std::bit_cast<std::uint32_t>(1.0f));
    std::ostringstream out;
    const std::unique_ptr<tovik::play::LevelCombat> combat =
        tovik::play::set_up_level_combat(level.inputs(), out);
    const tovik::PadCombatHooks& hooks = level.actors.world.actor(0).pad_combat_hooks();
    ASSERT_TRUE(hooks.weapon_zoom);
    tovik::WeaponFieldOfViewInput zoom;
    zoom.current_fov = 1.1344640f;
    zoom.elapsed = 0.1f;
    std::string golden;
    for (const std::uint32_t frame : {7u, 8u, 9u}) {
        tovik::CombatPlayFrameInput in;
        in.dt = 0.1f;
        combat->session->begin_frame(in);
        zoom.zoom_held = frame < 9 ? 1 : 0;
        zoom.direction = frame < 9 ? 1 : 0;
        zoom.current_fov = hooks.weapon_zoom(zoom);
        std::ostringstream degrees;
        degrees << combat->session->combat_world().inventory(0).zoom;
        if (frame == 8)
            golden += "Zoom sound start of 500 at frame 8 (00142f20: 0020f990, 004f2170 bank 1 "
                      "E_ZOOM; zoom angle +e8 " + degrees.str() + " degrees)\n";
        if (frame == 9)
            golden += "Zoom sound stop of 500 at frame 9 (00142f20: 0020eba0, 004f2170 bank 1 "
                      "E_ZOOM; zoom angle +e8 " + degrees.str() + " degrees)\n";
        tovik::play::run_combat_frame_stage(combat->stage, level.actors.world, frame, out);
    }
    const std::string text = out.str();
    EXPECT_NE(text.find(golden), std::string::npos) << text;
    EXPECT_EQ(text.find("Zoom sound start of 500 at frame 7"), std::string::npos) << text;
    EXPECT_NE(golden.find("angle +e8 60.3"), std::string::npos) << golden;
    EXPECT_LT(zoom.current_fov, 1.1344640f);
}

// The NPCs the level loaded reach combat through the session's combat link
// for their actor; with the NPCs' perception (--npc-perception) they also
// see through the session's perception link, which a spawned NPC's join
// hands on, and the set-up says so before its session line.
TEST(LevelCombat, TheLoadedNpcsGetTheSessionsCombatAndPerceptionLinks) {
    for (const bool perceive : {false, true}) {
        SCOPED_TRACE(perceive);
        FiguredLevel level;
        level.figures[1]->kind = LevelNpcFigure::Kind::partner;
        tovik::test::RecordingActors recording;
        level.system.actors = &recording;
        tovik::NpcRegionGroups regions;
        tovik::NpcRouteManager routes(&level.nodes, &regions);
        routes.player_regions = {3, -1, -1, -1};
        tovik::play::LevelCombatInputs in = level.inputs();
        if (perceive)
            in.perception =
                tovik::play::LevelPerceptionInputs{&level.system, &routes, &level.nodes};
        std::ostringstream out;
        const std::unique_ptr<tovik::play::LevelCombat> combat =
            tovik::play::set_up_level_combat(std::move(in), out);
        EXPECT_EQ(out.str(), std::string(perceive ? tovik::play::kNpcPerceptionLinkedLine : "") +
                                 tovik::play::combat_session_line(3, 3, false));
        EXPECT_EQ(combat->perception.has_value(), perceive);
        // Every combat level runs the throw flow.
        EXPECT_NE(combat->session->combat_throws(), nullptr);
        // Perceiving NPCs switch the level's stealth lighting on.
        EXPECT_EQ(combat->stealth != nullptr, perceive);
        for (std::uint64_t actor = 1; actor <= 2; ++actor) {
            SCOPED_TRACE(actor);
            tovik::NpcAiController& npc = *level.figures[actor - 1]->controller;
            // The link answers from the session: the actor's own inventory.
            ASSERT_TRUE(npc.combat_link.inventory);
            EXPECT_EQ(npc.combat_link.inventory(),
                      &combat->session->combat_world().inventory(actor));
            EXPECT_TRUE(npc.combat_link.discharge);
            // The NPC's rounds never run out; the partner's (actor 2) do.
            EXPECT_EQ(combat->session->combat_world().inventory(actor).unlimited_ammo,
                      actor == 1 ? 1 : 0);
            tovik::SoloActorSimulation& body = level.actors.world.actor(actor);
            if (!perceive) {
                EXPECT_EQ(npc.perception_link, nullptr);
                continue;
            }
            npc.host(body);
            ASSERT_NE(npc.perception_link, nullptr);
            EXPECT_EQ(npc.perception_link->self, body.handle());
            EXPECT_EQ(npc.perception_link->player, level.actors.world.actor(0).handle());
            EXPECT_EQ(npc.perception_link->player_region(0), 3);
            EXPECT_EQ(error_of([&] { npc.perception_link->player_region(4); }),
                      "NPC perception: player region slot outside 004ed9c0");
            // The sense view of an actor reads the level's stealth pass,
            // which has lit no one before its first pass; a node it sees
            // without.
            ASSERT_NE(combat->stealth, nullptr);
            const std::optional<tovik::NpcSenseObject> seen =
                npc.perception_link->object(body.handle());
            ASSERT_TRUE(seen.has_value());
            EXPECT_EQ(seen->stealth, 0);
            EXPECT_TRUE(npc.perception_link->object(tovik::kNpcNodeHandleBase + 1).has_value());
        }
        if (perceive) {
            // The player's flashlight lights the NPC: its controller becomes
            // aware of the player as seen (reason 6), and of nothing else.
            const std::uint64_t player = level.actors.world.actor(0).handle();
            const tovik::CombatPerceptionWorld world = tovik::play::level_perception_world(
                [&level](std::uint64_t actor) -> tovik::NpcAiController* {
                    return actor == 1 ? level.figures[0]->controller.get() : nullptr;
                },
                {&level.system, &routes, &level.nodes}, level.actors.world);
            tovik::NpcAiController& lit = *level.figures[0]->controller;
            ASSERT_EQ(lit.perception.find_entry(player), lit.perception.entries.size());
            world.sight_request(1, {player});
            ASSERT_EQ(lit.perception.entries.size(), 1u);
            EXPECT_EQ(lit.perception.entries[0].object, player);
            EXPECT_EQ(lit.perception.entries[0].reason, 6);
            EXPECT_TRUE(level.figures[1]->controller->perception.entries.empty());
        }
        const tovik::play::SpawnedNpcCombatJoin join =
            tovik::play::spawned_npc_combat_join(*combat);
        EXPECT_EQ(join.perception, perceive ? &*combat->perception : nullptr);
    }

    // A flashlight's Sight request for the player or an actor without a
    // controller is refused; an NPC's controller without its perception link
    // says so.
    {
        FiguredLevel lit;
        tovik::NpcRegionGroups regions;
        tovik::NpcRouteManager routes(&lit.nodes, &regions);
        const tovik::CombatPerceptionWorld world = tovik::play::level_perception_world(
            [&lit](std::uint64_t actor) -> tovik::NpcAiController* {
                return actor == 1 ? lit.figures[0]->controller.get() : nullptr;
            },
            {&lit.system, &routes, &lit.nodes}, lit.actors.world);
        const std::string refused = "Flashlight: a Sight request for an actor without an AI controller";
        EXPECT_EQ(error_of([&] { world.sight_request(0, {0x100001}); }), refused);
        EXPECT_EQ(error_of([&] { world.sight_request(2, {0x100000}); }), refused);
        EXPECT_EQ(error_of([&] { world.sight_request(1, {0x100000}); }),
                  "NPC AI: the perception is not hosted (NpcAiController::set_perception_link)");
    }

    // Perception without its AI system, routes or nodes; a figure that
    // cannot be linked.
    FiguredLevel level;
    tovik::play::LevelCombatInputs in = level.inputs();
    in.perception = tovik::play::LevelPerceptionInputs{&level.system, nullptr, &level.nodes};
    std::ostringstream out;
    EXPECT_EQ(error_of([&] { tovik::play::set_up_level_combat(in, out); }),
              "Combat: the NPCs' perception needs the AI system, the route manager and the node "
              "graph");
    in.perception.reset();
    const std::unique_ptr<tovik::play::LevelCombat> combat =
        tovik::play::set_up_level_combat(std::move(in), out);
    LevelNpcFigure bare;
    EXPECT_EQ(error_of([&] { tovik::play::link_npc_combat(*combat->session, nullptr, bare); }),
              "Combat: an NPC figure without its actor or AI controller");
}

// The level's partner-shield set reaches the session: an NPC's combat link
// ignores the hits of an actor the set lists ("NPCs Ignore You" lists the
// player), and again heeds them once the actor is excluded or the set cleared.
TEST(LevelCombat, TheNpcsIgnoreTheHitsOfTheActorsThePartnerShieldLists) {
    FiguredLevel level;
    std::ostringstream out;
    const std::unique_ptr<tovik::play::LevelCombat> combat =
        tovik::play::set_up_level_combat(level.inputs(), out);
    tovik::NpcAiController& npc = *level.figures[0]->controller;
    ASSERT_TRUE(npc.combat_link.ignores_hits_from);
    const std::uint64_t player = level.actors.world.actor(0).handle();
    const std::uint64_t other = level.actors.world.actor(2).handle();
    tovik::clear_partner_shields();
    EXPECT_FALSE(npc.combat_link.ignores_hits_from(player));
    tovik::set_partner_shield(0, true);
    EXPECT_TRUE(npc.combat_link.ignores_hits_from(player));
    EXPECT_FALSE(npc.combat_link.ignores_hits_from(other));
    tovik::set_partner_shield_exclusion(0, true);
    EXPECT_FALSE(npc.combat_link.ignores_hits_from(player));
    tovik::clear_partner_shields();
    EXPECT_FALSE(npc.combat_link.ignores_hits_from(player));
}

// A friendly kill's voice line, which an NPC's death notice names by the
// killer's handle, is said by that killer through its own voice host; a
// killer outside the world stops the level.
TEST(LevelCombat, AFriendlyKillsVoiceLineIsTheKillersToSay) {
    FiguredLevel level;
    std::ostringstream out;
    const std::unique_ptr<tovik::play::LevelCombat> combat =
        tovik::play::set_up_level_combat(level.inputs(), out);
    tovik::NpcAiController& npc = *level.figures[0]->controller;
    ASSERT_TRUE(npc.combat_link.friendly_kill_voice);
    std::vector<std::pair<std::uint64_t, std::int32_t>> said;
    for (const std::uint64_t actor : {0u, 2u})
        level.actors.world.actor(actor).set_voice_host(
            [&said, actor](std::int32_t line) { said.emplace_back(actor, line); });
    npc.combat_link.friendly_kill_voice(level.actors.world.actor(2).handle(), 9);
    npc.combat_link.friendly_kill_voice(level.actors.world.actor(0).handle(), 8);
    EXPECT_EQ(said, (std::vector<std::pair<std::uint64_t, std::int32_t>>{{2, 9}, {0, 8}}));
    EXPECT_EQ(error_of([&] { npc.combat_link.friendly_kill_voice(0x7FFFFF, 9); }),
              "Combat play: the friendly-kill voice line (0018c770) of a killer outside the world");
}

// The actors' combat models: the player's from the level's weapons, each
// NPC's from its figure's attach model; an NPC whose figure has none gets no
// model, which a hit test on it then names.
TEST(LevelCombat, TheActorsCombatModelsComeFromTheirAttachModels) {
    tovik::ActorAttachModel hand;
    hand.inverse_binds.assign(21, tovik::kConsoleIdentity);
    hand.slots[0].present = 1;
    hand.slots[0].frame[12] = 0.25f;
    hand.slots_present = true;
    tovik::ActorAttachModel bare;
    bare.inverse_binds.assign(3, tovik::kConsoleIdentity);
    const tovik::ActorHitModel from_hand = tovik::play::actor_hit_model(hand);
    EXPECT_EQ(from_hand.present, 1);
    EXPECT_EQ(from_hand.attach_built, 1);
    EXPECT_EQ(from_hand.attach_points[0].frame, hand.slots[0].frame);
    EXPECT_EQ(from_hand.inverse_binds.size(), 21u);
    const tovik::ActorHitModel from_bare = tovik::play::actor_hit_model(bare);
    EXPECT_EQ(from_bare.present, 1);
    EXPECT_EQ(from_bare.attach_built, 0);  // no attach points computed

    FiguredLevel level;
    level.figures[1]->figure.attach_model = hand;
    tovik::play::LevelCombatInputs in = level.inputs();
    in.player_model = from_hand;
    std::ostringstream out;
    const std::unique_ptr<tovik::play::LevelCombat> combat =
        tovik::play::set_up_level_combat(std::move(in), out);
    tovik::ActorWorldCombat& actors = combat->session->combat_actors();
    EXPECT_NE(actors.attach_points(0), nullptr);
    EXPECT_NE(actors.attach_points(2), nullptr);
    EXPECT_EQ(error_of([&] { actors.attach_points(1); }),
              "Combat actors: actor 1 has no model data (part meshes, inverse binds, attach "
              "points)");
}

// A bullet that stops in the level names what it struck: a terrain piece by
// its geometry (the pieces come first) and terrain key, a placed object (GOB)
// by its record's ID, which it damages through the blast objects once they
// exist; anything else stops the level naming the class.
TEST(LevelCombat, ABulletsStaticHitNamesTheTerrainOrThePlacedObjectAndDamagesTheObject) {
    tovik::Population population;
    population.terrain_pieces = {{0x30001, "ground.wxm"}, {0x30002, "hill.wxm"}};
    for (const std::uint32_t id : {40u, 41u}) {
        tovik::PopulationObject object;
        object.kind = 1;
        object.id = id;
        population.objects.push_back(object);
    }
    EXPECT_EQ(tovik::play::combat_terrain_keys(population),
              (std::vector<std::pair<std::uint64_t, std::int32_t>>{{1, 0x30001}, {2, 0x30002}}));
    struct Case {
        std::uint64_t handle;
        std::optional<std::int32_t> id;
    };
    for (const Case& c : std::vector<Case>{{0xb0000000, 40}, {0xb0000001, 41}, {0xb0000002, std::nullopt},
                                           {0xaffffffff, std::nullopt}, {1, std::nullopt}})
        EXPECT_EQ(tovik::play::combat_population_object_id(population, c.handle), c.id) << c.handle;

    FiguredLevel level;
    tovik::play::LevelCombatInputs in = level.inputs();
    in.population = &population;
    std::ostringstream out;
    const std::unique_ptr<tovik::play::LevelCombat> combat =
        tovik::play::set_up_level_combat(std::move(in), out);
    const tovik::ActorWorldCombatConfig& hosts = combat->session->combat_actors().configuration();
    EXPECT_EQ(hosts.static_object_generation(2), 0x30002);
    EXPECT_EQ(hosts.static_object_generation(0xb0000001), 41);
    EXPECT_EQ(error_of([&] { hosts.static_object_generation(0xb0000002); }),
              "Combat play: a static hit object that is neither a terrain, a population object "
              "nor a node (its class is not hosted)");
    EXPECT_EQ(error_of([&] { hosts.damage_static_object(0xb0000001, 0, 0, 30.0f); }),
              "Combat: a bullet struck a placed object before the blast objects exist "
              "(--mission-scripts)");
    std::map<std::uint32_t, float> hit_points{{41, 100.0f}};
    tovik::ScriptScheduler scheduler{tovik::ScriptScheduler::kPendingLimit,
                                     tovik::ScriptScheduler::kCallbackBudget};
    combat->blasts = std::make_unique<LevelBlasts>(tovik::play::LevelBlastInputs{
        level.actors.world, {500, 501, 502}, population, hit_points, {}, scheduler});
    // The player's shot (a hit without a source changes nothing).
    const std::uint64_t player = level.actors.world.actor(0).handle();
    hosts.damage_static_object(0xb0000001, player, 0, 30.0f);
    EXPECT_EQ(hit_points.at(41), 70.0f);
    hosts.damage_static_object(1, player, 0, 30.0f);  // the terrain takes no damage
    EXPECT_EQ(hit_points.at(41), 70.0f);
    EXPECT_EQ(hit_points.count(40), 0u);
}

float vitality(tovik::ActorWorld& world, std::uint64_t index) {
    const auto& health = world.actor(index).health();
    return health.hit_points + static_cast<float>(health.armour);
}

// The player at the origin, the NPC at x = 12 and an explosive object (GOB
// 40, 60 hit points from the scripts) at x = 10.
struct BlastLevel {
    tovik::test::CombatActorsWorld actors{0};
    tovik::Population population;
    std::map<std::uint32_t, float> hit_points{{40, 60.0f}};
    tovik::ScriptScheduler scheduler{tovik::ScriptScheduler::kPendingLimit,
                                     tovik::ScriptScheduler::kCallbackBudget};
    BlastLevel() {
        actors.add_npc({12, 0, 0, 1});
        tovik::PopulationObject explosive;
        explosive.kind = 1;
        explosive.id = 40;
        explosive.model = "barrel.wxm";
        explosive.position = {10, 0, 0};
        population.objects.push_back(explosive);
    }
    tovik::play::LevelBlastInputs inputs(std::function<bool(std::uint32_t)> zone_active) {
        return {actors.world, {100, 101}, population, hit_points, std::move(zone_active), scheduler};
    }
};

TEST(LevelCombat, ABlastAtTheExplosiveObjectHurtsTheNpcInItsRadiusAndNotThePlayer) {
    BlastLevel level;
    LevelBlasts blasts(level.inputs([](std::uint32_t id) { return id == 40; }));
    std::ostringstream out;
    const auto explode = tovik::play::thrown_item_explosion(&blasts, out);
    tovik::BlastRequest request;
    request.source = blasts.objects.lookup_object(0xb0000000);
    request.centre = tovik::BlastVector{10, 0, 0, 1};
    request.damage = 50;
    request.explosion_kind = true;
    request.strength = 1.0f;
    request.inner_radius = 3.0f;
    request.outer_radius = 5.0f;
    const float player_before = vitality(level.actors.world, 0);
    const float npc_before = vitality(level.actors.world, 1);
    explode(request);
    // The object itself and the NPC, not the player 10 away.
    EXPECT_EQ(out.str(), "Thrown item explosion: 2 damage events\n");
    level.scheduler.advance(1000);
    EXPECT_LT(vitality(level.actors.world, 1), npc_before);
    EXPECT_EQ(vitality(level.actors.world, 0), player_before);
    EXPECT_LT(level.hit_points.at(40), 60.0f);
    const auto hits = blasts.objects.take_actor_damage();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].actor, 1u);

    // Without the explosion world, and before the zone tracker tells presence.
    EXPECT_EQ(error_of([&] { tovik::play::thrown_item_explosion(nullptr, out)(request); }),
              "Combat: a thrown item exploded before the explosion world exists");
    BlastLevel early;
    LevelBlasts before_zones(early.inputs({}));
    tovik::BlastRequest far = request;
    far.source.reset();
    EXPECT_EQ(error_of([&] { before_zones.explosions.blast(far, false); }),
              "Blast world: a GOB's +2d before the zone tracker exists");
}

// A placed object is present to the blasts while the player's terrain zone
// sees it: each GOB belongs to the zone nearest its record position, so with
// two zones an object is present only while the player stands in its zone
// (or, outside every zone, in the zone nearest the player); a level without
// terrain zones has no presence, and its blasts name the zone tracker.
TEST(LevelCombat, APlacedObjectIsPresentWhileThePlayersZoneSeesIt) {
    tovik::Population population;
    population.terrain_pieces = {{0x00010001u, "a.wxm"}, {0x00010002u, "b.wxm"}};
    population.adjacency_lists = {{}, {}};
    population.terrain_zones = {{0x00010001u, 0, {-5, -5, -5}, {5, 5, 5}},
                                {0x00010002u, 0, {15, -5, -5}, {25, 5, 5}}};
    tovik::PopulationObject near;
    near.kind = 1;
    near.id = 40;
    near.position = {1, 1, 0};
    tovik::PopulationObject far = near;
    far.id = 41;
    far.position = {20, 0, 0};
    population.objects = {near, far};
    const std::unique_ptr<tovik::play::LevelGobPresence> presence =
        tovik::play::level_gob_presence(population);
    ASSERT_NE(presence, nullptr);
    struct Case {
        tovik::ZonePoint player;
        bool near_present;
        bool far_present;
    };
    for (const Case& c : std::vector<Case>{{{0, 0, 0}, true, false},
                                           {{20, 1, 0}, false, true},
                                           {{12, 0, 0}, false, true},
                                           {{-2, 3, 1}, true, false}}) {
        SCOPED_TRACE(c.player[0]);
        EXPECT_EQ(tovik::play::gob_present(*presence, c.player, 40), c.near_present);
        EXPECT_EQ(tovik::play::gob_present(*presence, c.player, 41), c.far_present);
    }
    population.terrain_zones.clear();
    EXPECT_EQ(tovik::play::level_gob_presence(population), nullptr);
}

// A carried NPC body asks for the region at its body centre: in the zone the
// player sees, the flags 1, 1, 0 (the body stays on the ground); in a zone out
// of the player's view 1, 0, 0; outside every zone none, and a level without
// zones has no region. Each actor's zone is remembered for its next question.
TEST(LevelCombat, ACarriedBodysRegionIsTheTerrainZoneAtItsCentre) {
    tovik::Population population;
    population.terrain_pieces = {{0x00010001u, "a.wxm"}, {0x00010002u, "b.wxm"}};
    population.adjacency_lists = {{0x00010001u}, {0x00010002u}};
    population.terrain_zones = {{0x00010001u, 0, {-5, -5, -5}, {5, 5, 5}},
                                {0x00010002u, 0, {15, -5, -5}, {25, 5, 5}}};
    const std::unique_ptr<tovik::play::LevelGobPresence> presence =
        tovik::play::level_gob_presence(population);
    ASSERT_NE(presence, nullptr);
    tovik::play::refresh_gob_presence(*presence, {0, 0, 0});
    using Flags = std::optional<std::array<std::uint8_t, 3>>;
    struct Case {
        std::array<float, 4> centre;
        Flags flags;
    };
    for (const Case& c : std::vector<Case>{{{1, 1, 0, 1}, Flags{{1, 1, 0}}},
                                           {{20, 0, 0, 1}, Flags{{1, 0, 0}}},
                                           {{10, 0, 0, 1}, std::nullopt}}) {
        SCOPED_TRACE(c.centre[0]);
        EXPECT_EQ(tovik::play::npc_region_at(presence.get(), 3, c.centre), c.flags);
    }
    EXPECT_EQ(presence->npc_zones.entries().size(), 0u);  // left every zone: forgotten
    EXPECT_EQ(tovik::play::npc_region_at(presence.get(), 4, {20, 0, 0, 1}), (Flags{{1, 0, 0}}));
    EXPECT_EQ(presence->npc_zones.entries().at(4), 1u);
    EXPECT_EQ(tovik::play::npc_region_at(nullptr, 3, {1, 1, 0, 1}), std::nullopt);
}

// The scripts' AddTremor puts a tremor where the named object's blast record
// stands (the explosive object, or an actor), with the scripts' duration,
// strength and radius and full strength within a third of it; their
// CreateBlast explodes at the object with its tremor. The handlers the level
// links serve the scripts' calls and go with the combat.
TEST(LevelCombat, TheScriptsTremorsAndBlastsStandAtTheNamedObject) {
    BlastLevel level;
    auto blasts = std::make_unique<LevelBlasts>(level.inputs([](std::uint32_t) { return true; }));
    std::vector<tovik::Tremor> tremors;
    std::ostringstream out;
    EXPECT_TRUE(tovik::play::add_blast_tremor(*blasts, tremors, 40, 2.0f, 0.5f, 9.0f, 7, out));
    EXPECT_TRUE(tovik::play::add_blast_tremor(*blasts, tremors, 101, 1.5f, 1.0f, 6.0f, 8, out));
    EXPECT_EQ(out.str(),
              "AddTremor(40, 2, 0.5, 9) at frame 7 (0012f910 -> 002727b0): at (10, 0, 0), inner 3, "
              "outer 9\n"
              "AddTremor(101, 1.5, 1, 6) at frame 8 (0012f910 -> 002727b0): at (12, 0, 0), inner 2, "
              "outer 6\n");
    ASSERT_EQ(tremors.size(), 2u);
    EXPECT_EQ(tremors[0], (tovik::Tremor{2.0f, 0.0f, 3.0f, 9.0f, 0.5f, {10, 0, 0, 1}}));
    EXPECT_EQ(error_of([&] { tovik::play::add_blast_tremor(*blasts, tremors, 77, 1, 1, 1, 9, out); }),
              "Blast world: the script object 77 (003cc820) is not hosted");
    EXPECT_EQ(tremors.size(), 2u);

    std::ostringstream script_out;
    tovik::play::SimulationScriptWorld scripts{level.actors.world.actor(0),
                                               *level.actors.world.random_state(), script_out};
    std::uint32_t frame = 30;
    {
        tovik::play::LevelCombat combat;
        combat.script_world = &scripts;
        tovik::play::link_level_tremors(combat, tremors, frame, out);
        EXPECT_FALSE(scripts.tremor_handler) << "no blast objects, no handler";
        combat.blasts = std::move(blasts);
        tovik::play::link_level_tremors(combat, tremors, frame, out);
        EXPECT_TRUE(scripts.add_tremor(40, 1.0f, 1.0f, 3.0f));
        EXPECT_EQ(tremors.size(), 3u);
        EXPECT_NE(out.str().find("AddTremor(40, 1, 1, 3) at frame 30 "), std::string::npos);

        // The scripts' blast at the explosive object (10 along x) hurts the
        // NPC at 12 and not the player at the origin, and its tremor follows.
        const float player_before = vitality(level.actors.world, 0);
        const float npc_before = vitality(level.actors.world, 1);
        std::ostringstream blast_out;
        tovik::play::link_level_tremors(combat, tremors, frame, blast_out);
        EXPECT_TRUE(scripts.create_blast(40, 50, 1.0f, 3.0f, 5.0f));
        level.scheduler.advance(1000);
        EXPECT_LT(vitality(level.actors.world, 1), npc_before);
        EXPECT_EQ(vitality(level.actors.world, 0), player_before);
        ASSERT_EQ(tremors.size(), 4u);
        EXPECT_EQ(tremors[3].position, (std::array<float, 4>{10, 0, 0, 1}));
        std::ostringstream radii;
        radii << "inner " << tremors[3].inner << ", outer " << tremors[3].outer << "\n";
        EXPECT_EQ(blast_out.str(),
                  "CreateBlast(40, 50, 1, 3, 5): 2 damage events; tremor at frame 30 (0021a35c -> "
                  "002727b0): " + radii.str());
    }
    EXPECT_FALSE(scripts.tremor_handler || scripts.blast_handler);
}

// The scripts' tank target: a world actor by its object ID before a placed
// object with the same ID, a placed object before an NI event object; none
// for an ID nothing has. The handler goes with the combat.
TEST(LevelCombat, TheScriptsTankTargetsAreActorsThenPlacedThenEventObjects) {
    FiguredLevel level;
    tovik::Population population;
    for (const std::uint32_t id : {501u, 60u}) {
        tovik::PopulationObject object;
        object.id = id;
        population.objects.push_back(object);
    }
    tovik::PopulationEventObject event;
    event.id = 70;
    population.event_objects = {event};
    std::ostringstream out;
    tovik::play::SimulationScriptWorld scripts{level.actors.world.actor(0),
                                               *level.actors.world.random_state(), out};
    {
        const std::unique_ptr<tovik::play::LevelCombat> combat =
            tovik::play::set_up_level_combat(level.inputs(), out);
        tovik::play::install_tank_target_handler(*combat, population);
        EXPECT_FALSE(scripts.tank_target_handler) << "no script world";
        combat->script_world = &scripts;
        tovik::play::install_tank_target_handler(*combat, population);
        ASSERT_TRUE(scripts.tank_target_handler);
        const auto ref = [&](std::uint32_t id) { return scripts.tank_target_handler(id); };
        EXPECT_EQ(ref(501), (tovik::TankObjectRef{level.actors.world.actor(1).handle(), 501}));
        EXPECT_EQ(ref(60), (tovik::TankObjectRef{0xb0000001, 60}));
        EXPECT_EQ(ref(70), (tovik::TankObjectRef{0xa0000000, 70}));
        EXPECT_EQ(ref(80), std::nullopt);
        population.event_objects.clear();  // a level without NI event objects
        EXPECT_EQ(ref(70), std::nullopt);
    }
    EXPECT_FALSE(scripts.tank_target_handler);
}

// The pilot level's combat session in a scripted frame loop without a
// clock; the player is up and claimed.
struct CombatLoop {
    tovik::test::PilotLevel level;
    tovik::play::LevelCombat combat;
    std::ostringstream out;
    tovik::play::FrameLoop loop{level.world, 0, out};

    CombatLoop() {
        combat.session = std::make_unique<tovik::CombatPlaySession>(level.world, level.database,
                                                                    level.config());
        tovik::test::install_quiet_tracers(combat.session->combat_world().effect_services);
        tovik::SoloActorSimulation& player = level.world.actor(0);
        player.set_activation_hook([] { return std::uint8_t{0}; });
        player.activate(false);
        player.set_controlled(1);
        combat.stage.session = combat.session.get();
        combat.stage.actor_ids = {100, 101};
        loop.scripted = true;
        loop.clock.live = false;
        loop.window.close_requested = [] { return false; };
        loop.window.post_alt_key = [](std::uint8_t) {};
        loop.window.take_input_events = [] { return std::vector<tovik::WindowInputEvent>{}; };
    }
};

// The frame loop's world steps open and close the combat frame: a pilot
// fires once a step until the NPC falls, and each step's report carries the
// loop's frame number.
TEST(LevelCombat, TheFrameLoopStepsTheCombatFrame) {
    CombatLoop c;
    tovik::test::PilotLevel& level = c.level;
    tovik::play::LevelCombat& combat = c.combat;
    tovik::play::FrameLoop& loop = c.loop;
    std::ostringstream& out = c.out;
    loop.frame_limit = 6;
    tovik::play::install_combat_frame(loop, combat, {});
    const auto begin = loop.begin_step_combat;
    std::vector<std::size_t> pending;
    loop.begin_step_combat = [&](tovik::play::FrameLoop& l) {
        level.stand_npc();
        // The last step's sense events are handed on before this step's combat.
        pending.push_back(combat.stage.sense_events.size());
        begin(l);
        EXPECT_TRUE(combat.stage.sense_events.empty());
        combat.session->combat_actors().secondary_state(0).current = 2;
        combat.session->combat_actors().secondary_state(0).next = 2;
        if (level.world.actor(tovik::test::kNpc).life_state() == 0) {
            tovik::CombatActorAction fire;
            fire.kind = tovik::CombatActorAction::kPlayerFire;
            fire.fire.aim_view = 1;
            combat.session->run_actor_action(fire);
        }
    };
    tovik::play::run_frame_loop(loop);
    EXPECT_EQ(pending, (std::vector<std::size_t>{0, 1, 1, 1, 1, 0}));
    EXPECT_EQ(combat.stage.sense_events.size(), 0u);  // the last steps fired nothing
    const std::string text = out.str();
    EXPECT_NE(text.find("Fire at frame 0 by 100: fired\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Damage at frame 3: 101 health 0 armor 0\nKill at frame 3: 101 (life state 2)\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Fire at frame 4"), std::string::npos) << text;
    EXPECT_EQ(combat.session->frame_counter(), 56);
    EXPECT_FLOAT_EQ(combat.frame_rate, 60.0f);
}

// The combat frame's pad buttons: Square fires, R1 locks, Select switches,
// R3 reloads; the play clock becomes whole milliseconds of a 32-bit clock.
TEST(LevelCombat, TheCombatFrameInputTakesThePadsCombatButtons) {
    tovik::play::FrameControls controls;
    controls.square = 0.5f;
    controls.r1 = 1.0f;
    controls.select = 1.0f;
    controls.r3 = 1.0f;
    controls.cross = 1.0f;  // not a combat button
    const tovik::CombatPlayFrameInput pressed =
        tovik::play::combat_frame_input(controls, 0.25f, 1.2345);
    EXPECT_EQ(pressed.fire_value, 0.5f);
    EXPECT_EQ(pressed.lock_button, 1);
    EXPECT_EQ(pressed.second_button, 0);
    EXPECT_EQ(pressed.switch_value, 1.0f);
    EXPECT_EQ(pressed.reload_value, 1.0f);
    EXPECT_EQ(pressed.flashlight_value, 0.0f);
    EXPECT_EQ(pressed.dt, 0.25f);
    EXPECT_EQ(pressed.clock_ms, 1234);
    const tovik::CombatPlayFrameInput idle =
        tovik::play::combat_frame_input({}, 0.5f, 4294967.2960);
    EXPECT_EQ(idle.fire_value, 0.0f);
    EXPECT_EQ(idle.lock_button, 0);
    EXPECT_EQ(idle.clock_ms, 0);  // 2^32 ms wraps to 0
    // A clock no 64-bit count holds is the range's minimum, whose low word
    // is 0; a negative clock wraps as the console's word does.
    const double huge[] = {1e300, -1e300, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
    for (const double clock : huge)
        EXPECT_EQ(tovik::play::combat_frame_input({}, 0.5f, clock).clock_ms, 0) << clock;
    EXPECT_EQ(tovik::play::combat_frame_input({}, 0.5f, -0.0015).clock_ms, -2);
}

// Square held in the input script fires the player's gun through the
// player's pad frame: the weapon stage sends the fire, the next step's
// begin_frame runs it.
TEST(LevelCombat, AScriptedSquareFiresThroughThePlayersPadFrame) {
    CombatLoop c;
    c.loop.frame_limit = 4;
    c.loop.script.records = {tovik::play::parse_input_script_line("1 0 0 0 0 0 0 0 0 1 0")};
    c.loop.script.frames_left = 1;
    tovik::play::install_combat_frame(c.loop, c.combat, {});
    const auto begin = c.loop.begin_step_combat;
    c.loop.begin_step_combat = [&](tovik::play::FrameLoop& l) {
        c.level.stand_npc();
        // The hands aim before the frame opens, where the queued fire runs.
        c.combat.session->combat_actors().secondary_state(0).current = 2;
        c.combat.session->combat_actors().secondary_state(0).next = 2;
        begin(l);
    };
    tovik::play::run_frame_loop(c.loop);
    const std::string text = c.out.str();
    EXPECT_EQ(text.find("Fire at frame 0"), std::string::npos) << text;
    EXPECT_NE(text.find("Fire request at frame 0: target none subtarget -1\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Fire at frame 1 by 100: fired\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Fire at frame 2"), std::string::npos) << text;
}

// Select held past 200 ms opens the weapon select; a level without an
// in-game GUI to show it says so and plays on, and a quick tap still cycles.
TEST(LevelCombat, SelectHeldWithoutAnInGameGuiSaysSoAndPlaysOn) {
    CombatLoop c;
    c.loop.frame_limit = 40;
    c.loop.script.records = {
        tovik::play::parse_input_script_line("30 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0x0100"),
        tovik::play::parse_input_script_line("10 0 0 0 0")};
    c.loop.script.frames_left = 30;
    tovik::play::install_combat_frame(c.loop, c.combat, {});
    EXPECT_EQ(tovik::test::error_of([&] { tovik::play::run_frame_loop(c.loop); }), "");
    const std::string text = c.out.str();
    const std::string line = "Weapon select at frame ";
    const std::size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(line, at + 1), std::string::npos) << text;  // once a hold
    EXPECT_NE(text.find(": no in-game GUI (--gui-overlay); Select held does nothing\n", at),
              std::string::npos)
        << text;
}

// The level's NPC figures hear a step's sense events through their AI
// controllers once the controller has its perception; one without it is deaf.
TEST(LevelCombat, TheFiguresHearTheSenseEventsWithinReach) {
    FiguredLevel level;
    tovik::test::RecordingActors recording;
    level.system.actors = &recording;
    tovik::NpcPerceptionHost sense;
    sense.object = [](std::uint64_t o) -> std::optional<tovik::NpcSenseObject> {
        tovik::NpcSenseObject view;
        view.id = o == 0x100000 ? 500 : 501;
        view.enabled = view.present = 1;
        view.is_actor = 1;
        return view;
    };
    level.figures[0]->controller->set_perception_link(&sense);
    const std::vector<std::int32_t> ids{500, 501, 502};
    const tovik::NpcSoundWorld hearing =
        tovik::play::level_sound_world(level.actors.world, ids, &level.figures);
    ASSERT_EQ(hearing.listeners().size(), 2u);
    EXPECT_EQ(hearing.listeners()[0].hears, 1);
    EXPECT_EQ(hearing.listeners()[1].hears, 0);  // no perception: deaf
    EXPECT_EQ(hearing.object_of(502), 0x100002u);
    EXPECT_EQ(hearing.object_of(7), 0u);
    tovik::play::deliver_sense_events({{0, 4, 25.0f, 500, 0, {}}}, hearing);
    const tovik::NpcPerception& heard = level.figures[0]->controller->perception;
    EXPECT_NE(heard.find_entry(0x100000), heard.entries.size());
    // Out of reach: nothing more is heard.
    const std::size_t before = heard.entries.size();
    level.actors.world.actor(1).set_placement({100, 0, 0, 1}, 0, 0);
    tovik::play::deliver_sense_events({{1, 4, 5.0f, 502, 0, {50, 0, 0, 1}}}, hearing);
    EXPECT_EQ(heard.entries.size(), before);
    // A landed projectile's sound names its thrower, whom no one owns.
    EXPECT_EQ(hearing.projectile_owner(0x100000), 0u);
    // Another console's human's figure, with its perception, hears nothing
    // here: its owner's console hears for it.
    level.figures[0]->kind = tovik::play::LevelNpcFigure::Kind::remote_human;
    EXPECT_EQ(hearing.listeners()[0].hears, 0);
}

// The LAN core's NPC messages, as sent.
struct RecordingNpcMessages final : tovik::play::LanSoundCore {
    struct Sent {
        std::uint32_t key;
        std::uint8_t type;
        std::uint8_t size;
        std::vector<std::uint32_t> values;
    };
    std::vector<Sent> sent;
    void broadcast_sound(bool, bool, std::int32_t, const std::string&, std::int32_t, std::uint32_t,
                         std::uint8_t) override {}
    void send_player_sound(std::uint16_t, bool, std::int32_t, const std::string&, std::int32_t, std::uint32_t,
                           std::uint8_t) override {}
    std::uint32_t local_player_key() const override { return 0x02000001u; }
    void send_npc_message(std::uint32_t key, std::uint8_t type, std::uint8_t size,
                          const std::vector<std::uint32_t>& values) override {
        sent.push_back({key, type, size, values});
    }
};

// A bump on an NPC figure another console runs goes to that console as the
// NPC's message 59 (cause 7, the bumper's LAN key); pressed on at once, it
// is held and not sent again. The figure here does not hear it itself, and
// a figure this console runs without hearing takes nothing and sends nothing.
TEST(LevelCombat, ABumpOnAnNpcAnotherConsoleRunsIsSentToItsOwnerOnceWhileHeld) {
    FiguredLevel level;
    RecordingNpcMessages lan;
    tovik::play::PlaySoundWorld sounds;
    sounds.lan = &lan;
    sounds.network_npcs[1] = 0x00070002u;
    const std::int32_t frame = 0;
    std::ostringstream log;
    tovik::play::PlaySoundRequests requests(sounds, frame, log);
    level.figures[0]->controller->remote = 1;
    const std::vector<std::int32_t> ids{500, 501, 502};
    const tovik::NpcSoundWorld hearing = tovik::play::level_sound_world(
        level.actors.world, ids, &level.figures, nullptr,
        tovik::play::remote_npc_hearing(sounds, requests, level.actors.world, &level.figures));
    const tovik::play::PlaySenseEvent bump{2, 7, 0.0f, 500, 501, {}};
    std::ostringstream out;
    tovik::play::deliver_sense_events({bump}, hearing, 3, out);
    ASSERT_EQ(lan.sent.size(), 1u) << log.str();
    EXPECT_EQ(lan.sent[0].key, 0x00070002u);
    EXPECT_EQ(lan.sent[0].type, 59);
    EXPECT_EQ(lan.sent[0].size, 8);
    EXPECT_EQ(lan.sent[0].values, (std::vector<std::uint32_t>{7, 0x02000001u, 0}));
    EXPECT_EQ(log.str(),
              "LAN (134lt6): 002d4680 cNetNPCMsgs 0x3b to the owner of +c 0x70002 (cause 7, source +c "
              "0x2000001)\n");
    EXPECT_EQ(level.figures[0]->controller->directed_sound_hold, 2);
    tovik::play::deliver_sense_events({bump}, hearing, 4, out);
    EXPECT_EQ(lan.sent.size(), 1u);
    EXPECT_NE(log.str().find("AI sound: 002d4680 held by +154 for actor 1\n"), std::string::npos) << log.str();
    // Once the hold ran out, the next bump is sent again.
    level.figures[0]->controller->directed_sound_hold = 0;
    tovik::play::deliver_sense_events({bump}, hearing, 7, out);
    EXPECT_EQ(lan.sent.size(), 2u);
    EXPECT_TRUE(level.figures[0]->controller->perception.entries.empty());
    // The second figure is this console's and deaf (no perception).
    tovik::play::deliver_sense_events({{2, 7, 0.0f, 500, 502, {}}}, hearing, 8, out);
    EXPECT_EQ(lan.sent.size(), 2u);
    // Outside a LAN level nothing is sent.
    const tovik::NpcSoundWorld solo = tovik::play::level_sound_world(level.actors.world, ids, &level.figures);
    level.figures[0]->controller->directed_sound_hold = 0;
    tovik::play::deliver_sense_events({bump}, solo, 9, out);
    EXPECT_EQ(lan.sent.size(), 2u);
}

}  // namespace level_combat_test
