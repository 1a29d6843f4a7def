#include "level_coop.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "combat_world_fixture.h"
#include "hotbox_registry.h"
#include "level_combat.h"
#include "level_frame_loop.h"
#include "level_npc_figures.h"
#include "mission_script_host.h"
#include "mission_script_world.h"
#include "npc_ai_component.h"
#include "npc_ai_controller.h"
#include "npc_roster.h"
#include "npc_test_fight.h"
#include "play_hud_bindings.h"

namespace level_coop_test {
namespace {

using namespace tovik;
using namespace tovik::play;

std::unique_ptr<LevelCoop> coop_of(std::size_t partners, const std::string& level = "TORONTO3") {
    auto coop = std::make_unique<LevelCoop>();
    coop->level = level;
    coop->partners.resize(partners);
    return coop;
}

// Each new objective is offered once, in list order; only two or more
// partners without --coop-roles take a section's roles.
TEST(LevelCoopSections, NewObjectivesAreOfferedOnceInListOrder) {
    const auto owned = coop_of(2);
    LevelCoop& coop = *owned;
    std::ostringstream out;
    run_level_coop_sections(coop, 7, {"OBJ_EXIT"}, {}, out);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(coop.section_cursor, 1u);
    run_level_coop_sections(coop, 9, {"OBJ_EXIT", "obj2_add", ""}, {}, out);
    EXPECT_EQ(out.str(),
              "Coop section (port-only, 132pw5) at frame 9: \"obj2_add\": partner 2 cover "
              "(TORONTO3's mall entrances (the SWAT fight): partner 2 covers the player)\n");
    EXPECT_EQ(coop.section_cursor, 3u);
    EXPECT_FALSE(coop.commands[0]);
    ASSERT_TRUE(coop.commands[1]);
    EXPECT_EQ(coop.commands[1]->role, std::optional<std::uint8_t>(kCoopRoleCover));
    // The same list again offers nothing.
    out.str("");
    coop.commands[1].reset();
    run_level_coop_sections(coop, 10, {"OBJ_EXIT", "obj2_add", ""}, {}, out);
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(coop.commands[1]);
}

TEST(LevelCoopSections, OnePartnerOrFixedRolesTakeNoSectionRoles) {
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed);
        const auto owned = coop_of(fixed ? 2 : 1);
    LevelCoop& coop = *owned;
        coop.roles_option = fixed;
        std::ostringstream out;
        run_level_coop_sections(coop, 3, {"obj2_add", "obj3_add"}, {}, out);
        EXPECT_EQ(out.str(), "");
        // The cursor still passes them: a later change of mind does not
        // replay old sections.
        EXPECT_EQ(coop.section_cursor, 2u);
        EXPECT_FALSE(coop.commands[0] || coop.commands[1]);
    }
}

// TORONTO1's power supply: the three posts' nodes at their places.
NpcNodeGraph power_supply_graph() {
    NpcNodeGraph graph;
    for (const auto& [id, x, y] : {std::tuple{136726u, -603.75f, -5.07f},
                                   std::tuple{136733u, -627.14f, -5.06f},
                                   std::tuple{136727u, -603.79f, -13.15f}}) {
        NpcPathNode node;
        node.id_word = id;
        node.position = {x, y, 0.0f};
        graph.nodes.push_back(node);
    }
    return graph;
}

// A section that names a team task sends the partners to their posts; the
// task waits for them, goes on the clock and ends when its objective is
// decided, the posted partners regrouping. A second section while it runs
// starts nothing.
TEST(LevelCoopTeamTasks, ASectionStartsTheTaskAndItsObjectiveEndsIt) {
    const auto owned = coop_of(2, "TORONTO1");
    LevelCoop& coop = *owned;
    const NpcNodeGraph graph = power_supply_graph();
    coop.graph = &graph;
    std::ostringstream out;
    run_level_coop_sections(coop, 10, {"ProtectPower"}, {}, out);
    EXPECT_NE(out.str().find("Coop team task (port-only, 132pw5) \"defend the power supply\" starts "
                             "at frame 10 (\"ProtectPower\"): "),
              std::string::npos)
        << out.str();
    ASSERT_TRUE(coop.team_task);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(coop.commands[i]);
        EXPECT_EQ(coop.commands[i]->order, kCoopOrderGoThere);
        EXPECT_EQ(coop.commands[i]->team_post, 1);
        EXPECT_GE(coop.commands[i]->node, 0);
        EXPECT_TRUE(coop_holds_team_post(coop.team_task, i));
        coop.commands[i].reset();
    }
    out.str("");
    run_level_coop_sections(coop, 11, {"ProtectPower", "ProtectPower"}, {}, out);
    EXPECT_EQ(out.str().find("starts at frame"), std::string::npos) << out.str();
    out.str("");
    run_level_coop_sections(coop, 20, {"ProtectPower", "ProtectPower"}, {5}, out);
    EXPECT_NE(out.str().find("\"defend the power supply\" at frame 20: its objective decided"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(coop.team_task->state.state, static_cast<std::uint8_t>(CoopTeamState::over));
    EXPECT_TRUE(coop.commands[0] || coop.commands[1]) << out.str();
}

FrameControls pressed(float up, float down, float triangle) {
    FrameControls c;
    c.up = up;
    c.down = down;
    c.triangle = triangle;
    c.right_extra = 1.0f;
    return c;
}

// D-pad Up opens the menu in the same step without reaching the player; the
// menu's buttons read 0.0 while it is open; Triangle held through the close
// reads released until it is let go; a closed menu passes the D-pad on.
TEST(LevelCoopMenu, TheMenuConsumesItsButtonsAndWithholdsAHeldTriangle) {
    const auto owned = coop_of(1);
    LevelCoop& coop = *owned;
    std::ostringstream out;
    struct Step {
        FrameControls in;
        float up, down, triangle, right_extra;
    };
    const std::vector<Step> steps = {
        {pressed(0, 1, 0), 0, 1, 0, 1},  // closed: Down passes on
        {pressed(1, 0, 0), 0, 0, 0, 0},  // Up opens it
        {pressed(0, 0, 0), 0, 0, 0, 0},
        {pressed(0, 0, 1), 0, 0, 0, 0},  // Triangle closes it
        {pressed(0, 0, 1), 0, 0, 0, 1},  // still held: released
        {pressed(0, 0, 0), 0, 0, 0, 1},
        {pressed(0, 0, 1), 0, 0, 1, 1},  // a fresh press is the game's
    };
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(k);
        FrameControls c = steps[k].in;
        run_level_coop_menu(coop, static_cast<std::uint32_t>(k), false, c, out);
        EXPECT_EQ(c.up, steps[k].up);
        EXPECT_EQ(c.down, steps[k].down);
        EXPECT_EQ(c.triangle, steps[k].triangle);
        EXPECT_EQ(c.right_extra, steps[k].right_extra);
    }
    EXPECT_EQ(out.str(),
              "Coop command menu (port-only) at frame 1: opened, menu 1 (Up \"Command\", Down "
              "\"Fire\", Left \"Tasks\", Right \"\")\n"
              "Coop command menu (port-only) at frame 3: closed (Triangle)\n");
}

// TORONTO1's water main as the menu lists it: its rule's level task is
// objective 3, listed while that objective is live, undecided and of the
// stage in play, and while the rule's carrier box (139949) is usable; the
// row is named as the level's HUD bindings name the objective. Up opens
// the menu, Left its role page, Up its level tasks and Up the first task,
// which goes to the one partner.
TEST(LevelCoopMenu, TheLevelTasksAreTheRulesOpenObjectivesNamedAsTheLevelNamesThem) {
    struct Case {
        const char* what;
        std::int32_t stage;
        std::uint8_t outcome;
        bool box_usable;
        bool named;
        const char* listed;  // nullptr: no task is open
    };
    const Case cases[] = {
        {"open and named", -1, 0, true, true, "Turn the water main"},
        {"open, unnamed", 0, 0, true, false, "Objective 3"},
        {"succeeded", -1, 1, true, true, nullptr},
        {"of a later stage", 1, 0, true, true, nullptr},
        {"its box disarmed", -1, 0, false, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto owned = coop_of(1, "TORONTO1");
        LevelCoop& coop = *owned;
        MissionScriptWorld world;
        Population population;
        PopulationNpc player;
        player.id = 1;
        population.npcs.push_back(player);
        MissionScriptHost host({}, population, world, MissionObjectiveInputs{});
        ObjectiveNatives& natives = host.objective_natives;
        for (std::uint32_t i = 1; i <= 3; ++i) {
            const std::uint32_t id = natives.stages().add(i == 3 ? c.stage : -1);
            ObjectiveHost::Prototype prototype;
            prototype.id = id;
            if (i == 3 && c.named) prototype.properties["SetMenuString"] = {Value(std::string("Turn the water main"))};
            natives.configuration().prototypes().push_back(prototype);
        }
        if (c.outcome != 0) natives.stages().set_outcome(3, c.outcome == 1);
        HotboxRegistry boxes;
        Hotbox water_main;
        water_main.type = 8;
        water_main.id = 139949;
        water_main.enabled = 1;
        water_main.armed = c.box_usable ? 1 : 0;
        boxes.boxes.push_back(water_main);
        coop.host = &host;
        coop.hotboxes = &boxes;
        // The level's own binding names the objectives.
        PlayHudBindings names;
        names.mission = &host;
        coop.objective_name = [&names](std::int32_t id) { return names.objective_display_name(id); };
        std::ostringstream out;
        FrameControls none = pressed(0, 0, 0);
        const auto tap = [&](std::uint32_t frame, float FrameControls::*button) {
            FrameControls down = none;
            down.*button = 1.0f;
            run_level_coop_menu(coop, frame, false, down, out);
            FrameControls up = none;
            run_level_coop_menu(coop, frame + 1, false, up, out);
        };
        tap(1, &FrameControls::up);
        tap(3, &FrameControls::left);
        tap(5, &FrameControls::up);
        if (c.listed == nullptr) {
            EXPECT_NE(out.str().find("at frame 5: Level tasks: no task is open in TORONTO1\n"), std::string::npos)
                << out.str();
            EXPECT_FALSE(coop.commands[0]);
            continue;
        }
        EXPECT_NE(out.str().find(std::string("at frame 5: menu 5 (Up \"") + c.listed + "\", Down \"\""),
                  std::string::npos)
            << out.str();
        tap(7, &FrameControls::up);
        EXPECT_NE(out.str().find(std::string("at frame 7: level task \"") + c.listed + "\" (objective 3) to partner 1"),
                  std::string::npos)
            << out.str();
        ASSERT_TRUE(coop.commands[0]);
        EXPECT_EQ(coop.commands[0]->task, 3);
    }
}

TEST(LevelCoopMenu, TheViewerPauseLeavesTheMenuShut) {
    const auto owned = coop_of(2);
    LevelCoop& coop = *owned;
    std::ostringstream out;
    FrameControls c = pressed(1, 0, 0);
    run_level_coop_menu(coop, 4, true, c, out);
    EXPECT_FALSE(coop.menu.state.open);
    EXPECT_EQ(c.up, 1.0f);
    EXPECT_EQ(out.str(), "");
}

// Without a world, a partner past the list has no step.
TEST(LevelCoopPartnerStep, APartnerPastTheListIsLeftAlone) {
    const auto owned = coop_of(1);
    LevelCoop& coop = *owned;
    std::ostringstream out;
    run_level_partner_step(coop, 1, 5, 0.1f, out);
    EXPECT_EQ(out.str(), "");
}

// Hold fire takes the fire permission at priority 100: the NPC's own
// priority-0 moves cannot lift it, the release gives the decision back, and
// a release leaves alone what a higher priority (a script) set.
TEST(LevelCoopHosts, HoldFireIsTheFirePermissionAtTheOrdersPriority) {
    NpcAiComponent c;
    level_partner_hold_fire(c, true);
    EXPECT_EQ(c.fire_permission, 0);
    EXPECT_EQ(c.fire_permission_priority, 100);
    set_fire_permission(c, 1, 0);  // cover: its target seen
    EXPECT_EQ(c.fire_permission, 0);
    level_partner_hold_fire(c, false);
    EXPECT_EQ(c.fire_permission, 1);
    EXPECT_EQ(c.fire_permission_priority, 0);
    set_fire_permission(c, 0, 0);  // the NPC's own choice counts again
    EXPECT_EQ(c.fire_permission, 0);
    set_fire_permission(c, 2, 150);
    level_partner_hold_fire(c, false);
    EXPECT_EQ(c.fire_permission, 2);
    EXPECT_EQ(c.fire_permission_priority, 150);
    level_partner_hold_fire(c, true);  // held below the script's priority: it keeps its say
    EXPECT_EQ(c.fire_permission, 2);
}

// The buddy climb's follower half reaches the partner's controller through
// the box host: the follower arms the climb latch, the AI's hang event
// fired while armed is the hang, and the hang release lets that held event
// through once (a release without a hang queues nothing). Without a
// controller the slots stay empty, so a step that needs them names them.
TEST(LevelCoopHosts, TheBuddyFollowerArmsTheClimbLatchAndTheHangReleaseLetsItsEventThrough) {
    NpcAiSystem system;
    NpcNodeGraph nodes = test::two_nodes();
    std::uint64_t rng = 7;
    NpcAiController controller(system, nodes, -1, 0, rng);
    LevelCoopHostSources sources;
    sources.controller = &controller;
    LevelCoopHosts hosts;
    bind_level_coop_hosts(hosts, sources);
    const CoopPartnerBoxHost& boxes = *hosts.step().boxes;
    const auto queued_hang_events = [&controller] {
        return std::count_if(controller.incoming.begin(), controller.incoming.end(),
                             [](const NpcAiController::QueuedMessage& q) {
                                 return q.message == NpcAiMessage{3, 6, -1};
                             });
    };

    boxes.set_buddy_follower(true);
    EXPECT_EQ(controller.climb_latch_armed, 1);
    EXPECT_FALSE(boxes.hanging());
    controller.climb_latch_fired = 1;  // the AI's event 6, held by the latch
    EXPECT_TRUE(boxes.hanging());
    boxes.release_hang();
    EXPECT_EQ(controller.climb_latch_armed, 0);
    EXPECT_FALSE(boxes.hanging());
    EXPECT_EQ(queued_hang_events(), 1);
    boxes.release_hang();
    EXPECT_EQ(queued_hang_events(), 1);

    boxes.set_buddy_follower(true);
    boxes.set_buddy_follower(false);
    EXPECT_EQ(controller.climb_latch_armed, 0);
    EXPECT_EQ(queued_hang_events(), 1);

    boxes.set_link_code(4);
    EXPECT_EQ(boxes.link_code(), 4);
    EXPECT_EQ(controller.component.link_action, 4);

    LevelCoopHosts without;
    bind_level_coop_hosts(without, LevelCoopHostSources{});
    EXPECT_FALSE(without.boxes.set_buddy_follower);
    EXPECT_FALSE(without.boxes.release_hang);
    EXPECT_FALSE(without.boxes.hanging);
}

// A partner's controller is ready for its loadout once the combat session
// linked both its inventory and the weapon database; without a controller
// it never is. The weapon preference lands in the controller's +b0, +b4 and
// +b8 words and reads back from them.
TEST(LevelCoopHosts, TheControllerIsReadyOnceItsCombatLinkHasTheInventoryAndTheDatabase) {
    NpcAiSystem system;
    NpcNodeGraph nodes = test::two_nodes();
    std::uint64_t rng = 7;
    NpcAiController controller(system, nodes, -1, 0, rng);
    LevelCoopHostSources sources;
    sources.controller = &controller;
    LevelCoopHosts hosts;
    bind_level_coop_hosts(hosts, sources);
    EXPECT_FALSE(hosts.life.controller_ready());
    WeaponInventory inventory;
    controller.combat_link.inventory = [&inventory] { return &inventory; };
    EXPECT_FALSE(hosts.life.controller_ready());
    const WeaponDatabase database;
    controller.combat_link.weapon_database = &database;
    EXPECT_TRUE(hosts.life.controller_ready());
    controller.combat_link.inventory = {};
    EXPECT_FALSE(hosts.life.controller_ready());

    hosts.combat.store_preference(PartnerWeaponPreference{4, 7, 12.5f});
    EXPECT_EQ(controller.component.stored_weapon, 4);
    EXPECT_EQ(controller.component.held_weapon, 7);
    EXPECT_EQ(controller.component.close_weapon_range, 12.5f);
    EXPECT_EQ(hosts.combat.stored_preference(), (PartnerWeaponPreference{4, 7, 12.5f}));

    LevelCoopHosts without;
    bind_level_coop_hosts(without, LevelCoopHostSources{});
    EXPECT_FALSE(without.life.has_controller());
    EXPECT_FALSE(without.life.controller_ready());
}

// A --combat level whose one NPC (actor 1, object 501, roster record 3) is
// the co-op partner; its controller has the combat session's link.
struct CombatCoopLevel {
    test::CombatActorsWorld actors{1};
    WeaponDatabase database = test::combat_weapons(5);
    NpcAiSystem system;
    NpcNodeGraph nodes = test::two_nodes();
    std::uint64_t rng = 7;
    std::vector<std::shared_ptr<LevelNpcFigure>> figures;
    TeamTable teams{};
    std::vector<NpcRosterEntry> roster;
    std::unique_ptr<LevelCombat> combat;
    std::ostringstream out;
    std::unique_ptr<LevelCoop> coop = std::make_unique<LevelCoop>(out);
    FrameLoop loop{actors.world, 0, out};

    CombatCoopLevel() {
        auto figure = std::make_shared<LevelNpcFigure>();
        figure->kind = LevelNpcFigure::Kind::partner;
        figure->actor = 1;
        figure->actor_id = 501;
        figure->identity = 3;
        figure->controller = std::make_unique<NpcAiController>(system, nodes, -1, 0, rng);
        figures.push_back(figure);
        LevelCombatInputs in{actors.world, database, 500, figures, &teams, {},
                             false, {}, {"GEARPACK.GUN"}, false, 0, nullptr, nullptr,
                             std::nullopt, nullptr};
        combat = set_up_level_combat(std::move(in), out);
        NpcRosterEntry entry;
        entry.kind = 2;
        entry.record_index = 3;
        entry.item_words = {0, 0xffffffffu};
        roster.push_back(entry);
        coop->world = &actors.world;
        coop->graph = &nodes;
        coop->partners.resize(1);
        LevelCoopPartner& partner = coop->partners[0];
        partner.actor = 1;
        partner.record = 3;
        partner.controller = figure->controller.get();
        partner.hosts = std::make_unique<LevelCoopHosts>();
        LevelCoopHostSources sources;
        sources.world = &actors.world;
        sources.actor = 1;
        sources.controller = partner.controller;
        sources.graph = &nodes;
        bind_level_coop_hosts(*partner.hosts, sources);
        bind_level_partner_session(*coop, 0, roster);
        // The fixture's NPC is present from the start, so its activation is
        // only counted.
        partner.hosts->life.activate_world_actor = [this] { ++activations; };
    }
    int activations = 0;
    std::string lines_from(std::size_t at) const { return out.str().substr(at); }
    // partner_loadout copy, with a fresh profile's lists for its pool.
    void copy_mode() {
        coop->loadout.mode = kCoopLoadoutCopy;
        coop->loadout.mode_name = "copy";
        coop->loadout_pool_source = "a fresh profile's lists";
        coop->loadout.pool = fresh_profile_items();
    }
    // The lines the partner's step at `frame` writes.
    std::string partner_step(std::uint32_t frame) {
        const std::size_t at = out.str().size();
        run_level_partner_step(*coop, 0, frame, 1.0f / 30.0f, out);
        return lines_from(at);
    }
    // The step's `lines` hand the partner `accepted` (`when`: the reason
    // and the frame, as the line gives them), and the Accept is served.
    void expect_copied(const std::string& lines, const std::string& when,
                       const EquipmentLoadoutSelection& accepted) const {
        EXPECT_NE(lines.find("Coop partner (port-only) partner_loadout copy at " + when +
                             "): RemoveWeapon; " + loadout_selection_text(database, accepted) +
                             "; inventory"),
                  std::string::npos)
            << lines;
        EXPECT_FALSE(coop->live.life.loadout_accept_pending);
        ASSERT_TRUE(coop->live.loadout.given.has_value());
        EXPECT_EQ(*coop->live.loadout.given, std::vector<std::int32_t>{test::kDefaultItem});
    }
};

// The accepted loadout of the tests: the default item in the melee point.
EquipmentLoadoutSelection default_item_loadout() {
    EquipmentLoadoutSelection accepted;
    accepted.items = {-1, -1, -1, -1, test::kDefaultItem};
    accepted.hand = 0;
    return accepted;
}

// The player's accepted loadout reaches a "copy" partner at its activation:
// the set-up notes its record's items from its roster record and its
// combat entry, and its first step empties its slots 0 to 5 and hands it
// the selection's items through its controller, which the session's entry
// of it then holds.
TEST(LevelCoopLoadout, ACopyPartnerTakesThePlayersAcceptedLoadoutAtItsActivation) {
    CombatCoopLevel level;
    const EquipmentLoadoutSelection accepted = default_item_loadout();
    level.combat->accepted_loadout = accepted;
    level.copy_mode();
    const std::size_t at = level.out.str().size();
    attach_level_coop_combat(*level.coop, *level.combat, level.loop);
    EXPECT_EQ(level.lines_from(at),
              "Coop partner (port-only): partner_loadout copy, partner_pickups off; loadout pool 2 weapons "
              "(00332ac0, a fresh profile's lists)\n"
              "Coop partner (port-only): record items 0 ffffffff, held slot 6 item -1\n");
    EXPECT_TRUE(level.coop->live.life.loadout_accept_pending);
    EXPECT_EQ(level.coop->live.loadout.record_weapons, (std::array<std::int32_t, 2>{0, -1}));

    const std::string lines = level.partner_step(0);
    EXPECT_EQ(level.activations, 1);
    level.expect_copied(lines, "the level start (frame 0", accepted);
    bool holds = false;
    for (const WeaponSlot& slot : level.combat->session->inventory(1).slots) holds |= slot.weapon_id == test::kDefaultItem;
    EXPECT_TRUE(holds) << lines;
}

// A "copy" partner that activates before the player's Accept keeps its
// record's items and says it waits; the equipment screen's Accept, made
// after the set-up, reaches it through the combat's Accept hook, and its
// next step hands it the accepted items (and does nothing else).
TEST(LevelCoopLoadout, ACopyPartnerActivatedBeforeTheAcceptTakesItAtItsNextStep) {
    CombatCoopLevel level;
    level.copy_mode();
    attach_level_coop_combat(*level.coop, *level.combat, level.loop);
    EXPECT_FALSE(level.coop->live.life.loadout_accept_pending);
    const std::string waits = level.partner_step(0);
    EXPECT_NE(waits.find("Coop partner (port-only) partner_loadout copy at the level start: no "
                         "accepted player loadout yet; the record's items stay until the Accept\n"),
              std::string::npos)
        << waits;
    EXPECT_FALSE(level.coop->live.loadout.given.has_value());

    const EquipmentLoadoutSelection accepted = default_item_loadout();
    ASSERT_TRUE(level.combat->loadout_accepted);
    level.combat->accepted_loadout = accepted;
    level.combat->loadout_accepted(accepted);
    EXPECT_TRUE(level.coop->live.life.loadout_accept_pending);
    level.expect_copied(level.partner_step(1), "the player's loadout Accept (frame 1", accepted);
}

// Partner 2's and 3's step states live in the context; each partner's
// orders are found where they lie.
TEST(LevelCoopPartnerStep, EachPartnersStateIsItsOwn) {
    const auto owned = coop_of(3);
    LevelCoop& coop = *owned;
    for (std::size_t n = 0; n < 3; ++n) coop.state(n).orders.role = static_cast<std::uint8_t>(n + 1);
    EXPECT_EQ(coop.live.orders.role, 1);
    coop_in_partner_context(*coop.context, 2, [&] {
        EXPECT_EQ(coop.live.orders.role, 3);
        EXPECT_EQ(coop.state(0).orders.role, 1);
        EXPECT_EQ(coop.state(1).orders.role, 2);
    });
    EXPECT_EQ(coop.state(2).orders.role, 3);
}

}  // namespace
}  // namespace level_coop_test

namespace level_coop_pool_test {
namespace {

using namespace tovik;
using namespace tovik::play;

// Sets unlock bit n of the agent's unlock words (from +0xB08).
void unlock(AgentData& agent, std::int32_t n) {
    const std::size_t at = 0xB08 + static_cast<std::size_t>(n / 32) * 4;
    agent.set_word(at, static_cast<std::int32_t>(static_cast<std::uint32_t>(agent.word(at)) |
                                                 (1u << (n % 32))));
}

}  // namespace

// After a front end the partners' pool is the weapons whose registrations'
// unlock bits the agent has, in registration order, whatever the bits'
// order; a registration whose bit lies past the unlock words stops the
// pool with the unlock row's error, before any weapon is taken from it.
TEST(LevelCoopLoadoutPool, TheAgentsUnlockedWeaponRegistrationsInTheirOrder) {
    AwardRegistries registries;
    registries.weapons = {{-1, 40, 129}, {-1, 3, 106}, {-1, 575, 7}, {-1, 4, 12}};
    AgentData agent;
    EXPECT_EQ(agent_loadout_pool(agent, registries), std::vector<std::int32_t>{});
    unlock(agent, 3);
    unlock(agent, 40);
    unlock(agent, 575);
    EXPECT_EQ(agent_loadout_pool(agent, registries), (std::vector<std::int32_t>{129, 106, 7}));
    registries.weapons.push_back({-1, 576, 1});
    try {
        agent_loadout_pool(agent, registries);
        FAIL() << "a bit past the unlock words was read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "00332ac0: unlock row weapon 1 bit 576 outside +b08..+b4f");
    }
}

}  // namespace level_coop_pool_test
