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
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "coop_agent_slots.h"
#include "coop_command_menu.h"
#include "coop_follow.h"
#include "coop_orders.h"
#include "coop_partner_command.h"
#include "coop_team_tasks.h"
#include "npc_node_graph.h"

namespace tovik {
class ActorWorld;
class MissionScriptHost;
class NpcAiController;
}  // namespace tovik

namespace tovik::play {

struct FrameControls;
struct FrameLoop;
struct LevelLoad;
struct PlayOptions;
class LevelObjects;

// One CPU partner of the level: its actor, its roster record's number (the
// script NPC number of its lines), its controller and its state.
struct LevelCoopPartner {
    std::uint64_t actor = 0;
    std::uint64_t record = 0;
    NpcAiController* controller = nullptr;
    CoopPartnerOrders orders;
    CoopFollowState follow;
    std::int32_t pending_node = -1;  // the MoveToNode node, -1 none
    bool holding = false;
    bool active = false;  // its world actor activated (its first step)
};

struct LevelCoop {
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
    std::size_t section_cursor = 0;     // the objectives already offered
    std::optional<CoopRunningTeamTask> team_task;
    std::set<std::int32_t> decided;  // objectives seen decided
};

// Null when the level has no partner actor; otherwise the record, owned by
// `objects`, its slots bound, the roles given and the lines logged.
// "--coop-partner: the partner record has no AI actor" for a partner
// figure without a controller.
LevelCoop* set_up_level_coop(const PlayOptions& options, LevelLoad& load, LevelObjects& objects,
                             std::ostream& out);

// Hooks the menu and the sections into the step pass and the partner step
// into the message pump (after what the pump already holds).
void attach_level_coop(LevelCoop& coop, MissionScriptHost* host, FrameLoop& loop);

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
// The mission's objectives as sections name them: their menu texts.
std::vector<std::string> level_objective_names(const MissionScriptHost& host);
// Partner `n`'s step: its activation in its first step (nothing else then),
// afterwards the pending command and the follow decision.
void run_level_partner_step(LevelCoop& coop, std::size_t n, std::uint32_t frame,
                            std::ostream& out);

}  // namespace tovik::play
