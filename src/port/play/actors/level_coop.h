#pragma once
// The co-op set-up of a level with CPU partners and its share of every step
// pass: the agent slot table that the play session keeps for the level's
// length (the actor world's agent slots bound to the same actors), the
// partners' roles at the level start, the partner command menu on the
// D-pad, the cover sections of the mission's new objectives, and the
// level's partner step, which takes each partner's pending command into its
// order state and follows the player by the Nav graph.

#include <array>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "coop_agent_slots.h"
#include "coop_breadcrumbs.h"
#include "coop_command_menu.h"
#include "coop_crumb_queue.h"
#include "coop_follow.h"
#include "coop_orders.h"
#include "coop_partner_command.h"
#include "coop_partner_context.h"
#include "coop_partner_step.h"
#include "coop_team_tasks.h"
#include "interact_triggers.h"
#include "level_coop_hosts.h"
#include "npc_node_graph.h"
#include "pass_partner.h"
#include "agent_data.h"
#include "award_registries.h"

namespace tovik {
class ActorWorld;
class CombatPlaySession;
class MissionScriptHost;
class NpcAiController;
struct NpcRosterEntry;
}  // namespace tovik

namespace tovik::play {

struct FrameControls;
struct LevelCombat;
struct FrameLoop;
struct LevelLoad;
struct LevelNpcFigure;
struct PlayOptions;
class LevelObjects;

// One CPU partner of the level: its actor, its roster record's number (the
// script NPC number of its lines), its controller and the host bundles of
// the partner step bound to them. Its step state lives in the partner
// context (LevelCoop::state).
struct LevelCoopPartner {
    std::uint64_t actor = 0;
    std::uint64_t record = 0;
    NpcAiController* controller = nullptr;
    std::unique_ptr<LevelCoopHosts> hosts;
    // Its pending breadcrumbs: none until the level records breadcrumbs, so
    // a placement that clears them finds nothing to clear.
    CoopCrumbQueue crumbs;
};

struct LevelCoop {
    // The context is bound to `live` and tags lines written to `stream`
    // (standard output in the play session), so the record never moves.
    explicit LevelCoop(std::ostream& stream = std::cout);
    LevelCoop(const LevelCoop&) = delete;
    LevelCoop& operator=(const LevelCoop&) = delete;

    std::string level;
    CoopAgentSlotTable slots;
    std::vector<LevelCoopPartner> partners;
    bool roles_option = false;  // --coop-roles: sections give no roles
    CoopCommandSlots commands;
    CoopCommandMenuDriver menu;
    CoopFollowSettings follow;
    const NpcNodeGraph* graph = nullptr;
    ActorWorld* world = nullptr;
    std::uint64_t player = 0;
    MissionScriptHost* host = nullptr;  // null without mission scripts
    // The level's boxes, which the command rules' level tasks need, and
    // the name the level gives an objective (its HUD bindings' display
    // name; unset: "Objective <n>").
    const HotboxRegistry* hotboxes = nullptr;
    std::function<std::string(std::int32_t objective)> objective_name;
    // The partner that runs the co-op box driver this frame: the first
    // level-tasks partner, which the pump's level-task closing notes.
    std::optional<std::uint32_t> box_driver;
    // The co-op boxes and command rules of the level, the interact pairs of
    // the level's InteractGOBJs with the agent lookups their keys need (none
    // before the world pump is set up), and whether the player holds
    // Triangle this frame (the pad gates write it).
    std::optional<CoopBoxLevel> box_level;
    const std::map<std::uint32_t, InteractPairState>* pair_states = nullptr;
    const InteractAgents* agents = nullptr;
    bool triangle_held = false;
    std::size_t section_cursor = 0;     // the objectives already offered
    std::optional<CoopRunningTeamTask> team_task;
    std::set<std::int32_t> decided;  // objectives seen decided

    // The partner step: the live state (the current partner's; partner 1's
    // outside the steps), the context that swaps partners 2 and 3 in, and
    // the level's settings shared by all partners.
    CoopPartnerStepState live;
    std::unique_ptr<CoopPartnerContext> context;
    CoopPartnerTuning tuning;
    CoopCombatSettings combat;
    CoopCatchUpSettings catch_up;
    CoopGoThereTuning go_there;
    PartnerTripLimits pickup_limits{30, 12.0f, 16.0f, 2.5f, 2.0f, 450, 1800};
    CoopLoadoutSource loadout;
    std::string loadout_pool_source;  // where the loadout pool comes from
    bool stealth = true;
    bool partner_pickups = false;
    std::int32_t player_object = 0;
    std::int32_t rejoins = 0;
    CoopDropRequest drop;  // --coop-partner-drop
    std::vector<const LevelNpcFigure*> npcs;  // the level's NPC figures
    CombatPlaySession* combat_session = nullptr;  // with --combat
    float frame_time = 0.0f;                      // the last pump's
    FrameLoop* loop = nullptr;                    // its frame draw's clip results

    // The breadcrumb step (off with --no-coop-breadcrumbs): the graph it adds
    // the player's trail to, past the level's own nodes (base) and the
    // overlay (scan), the host tests over the level's collision and
    // blocking boxes, and the player's traversal recorder.
    bool breadcrumbs_on = false;
    NpcNodeGraph* crumb_graph = nullptr;
    std::int32_t crumb_base = 0;
    std::int32_t crumb_scan = 0;
    CoopBreadcrumbHost crumb_tests;
    CoopBreadcrumbRecorder recorder;
    std::uint32_t step_frame = 0;  // the frame of the partner step under way

    // Partner n's step state wherever it lies now.
    CoopPartnerStepState& state(std::size_t n);
};

// The partners' loadout pool from an agent record: the weapon index of each
// weapon registration whose unlock bit the agent has, in registration order
// (the unlock rows 00332ac0 walks); a bit outside the agent's unlock words
// stops with agent_unlock_row's error.
std::vector<std::int32_t> agent_loadout_pool(const AgentData& agent, const AwardRegistries& registries);

// Null when the level has no partner actor; otherwise the record, owned by
// `objects`, its slots bound, the roles given and the lines logged.
// "--coop-partner: the partner record has no AI actor" for a partner
// figure without a controller. The loadout mode and the pickups are the
// pass's, where the command line wins over the settings file.
LevelCoop* set_up_level_coop(const PlayOptions& options, const PassPartner& settled,
                             LevelLoad& load, LevelObjects& objects, std::ostream& out);

// Partner n's hosts that read the combat session (its entry there, with
// --combat) and the roster (its population record's two item words, none
// without an entry), and its backpack pickups through the session.
void bind_level_partner_session(LevelCoop& coop, std::size_t n, const std::vector<NpcRosterEntry>& roster);

// Partner n's co-op box host slots that read the level: the interact pair
// of a box (by the object its link trigger works), the kneel and agent cues
// and the carrier test.
void bind_level_partner_boxes(LevelCoop& coop, std::size_t n);
std::optional<CoopInteractPair> level_coop_interact_pair(const LevelCoop& coop, std::uint64_t box);

// Hooks the menu and the sections into the step pass and the partner step
// into the message pump (after what the pump already holds).
void attach_level_coop(LevelCoop& coop, MissionScriptHost* host, FrameLoop& loop);

// The partners' loadout inputs of a --combat level (the session's weapon
// database, the player's accepted loadout, the loadout pool with its line),
// each partner's record items, and the combat signals of every partner
// after each world step (after the combat frame's own end).
void attach_level_coop_combat(LevelCoop& coop, LevelCombat& combat, FrameLoop& loop);

// The player's loadout Accept (--loadout's at the set-up, or the equipment
// screen's while the world waits): what a "copy" partner copies, and every
// partner's Accept-pending byte, which its next step serves.
void level_coop_loadout_accepted(LevelCoop& coop, const EquipmentLoadoutSelection& selection);

// ---- The step pass's pieces, standing alone ----

// The D-pad menu over this step's controls; the buttons it keeps from the
// game read 0.0 afterwards.
void run_level_coop_menu(LevelCoop& coop, std::uint32_t frame, bool paused,
                         FrameControls& controls, std::ostream& out);
// The objectives' names in list order ("" for an objective without a menu
// text); with two or more partners each one past the cursor is offered once
// to the cover sections (not with --coop-roles) and to the team tasks (when
// none runs); then the running team task takes its frame with the
// objectives decided since the last step.
void run_level_coop_sections(LevelCoop& coop, std::uint32_t frame,
                             const std::vector<std::string>& objectives,
                             const std::vector<std::int32_t>& decided, std::ostream& out);
// The mission's decided objectives (succeeded or failed) not seen before.
std::vector<std::int32_t> newly_decided_objectives(LevelCoop& coop, const MissionScriptHost& host);
// The command menu's level tasks: the open level tasks of the level's
// command rules (an objective live, undecided and of the current stage or
// every stage), each named by `objective_name`. Empty without mission
// scripts or on a level whose rules list none.
std::vector<CoopMenuTask> level_coop_open_tasks(const LevelCoop& coop);
// The mission's objectives as sections name them: their menu texts, in
// order up to the first live objective not yet in play.
std::vector<std::string> level_objective_names(const MissionScriptHost& host);
// Partner `n`'s whole step (the co-op library's), run inside its partner
// context: its activation in its first step (nothing else then), then its
// life phase and, while it lives, its orders, combat, pickups, following and
// catch-up.
void run_level_partner_step(LevelCoop& coop, std::size_t n, std::uint32_t frame, float frame_time,
                            std::ostream& out);
// Every partner, in its context, goes along with the player's test
// teleport: to a clear place beside the player, holding, with a fresh
// follow state and no pending crumbs, or stays with its line.
void run_level_coop_test_teleport(LevelCoop& coop, std::uint32_t frame, std::ostream& out);

// The combat frame's shots (each discharge that went off), read while the
// frame is open.
std::vector<CoopCombatEvent> level_coop_frame_shots(const CombatPlaySession& session);
// Every partner's combat signals after a world step, each in its context.
// The player as the traversal detector samples it this frame: its place,
// the action-state flags of its status record, its crouch bit and its
// airborne marker. The actor simulation keeps no crawl zones, so the crawl
// zone byte stays 0.
CoopPlayerSample level_coop_player_sample(ActorWorld& world, std::uint64_t player,
                                          std::uint32_t frame);

void run_level_coop_combat_signals(LevelCoop& coop, std::uint32_t frame, float frame_time,
                                   const std::vector<CoopCombatEvent>& events, std::ostream& out);

}  // namespace tovik::play
