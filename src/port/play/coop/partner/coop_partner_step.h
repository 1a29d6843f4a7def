#pragma once
// One partner's whole step inside the frame pump, run in its partner
// context: its life phase (activation, loadout, down, fade and respawn)
// and, for a live partner, the live step in its fixed order: the state
// lines, a new command, the attack order's end, combat engagement and
// weapons, the pickup trip or scan, the crawl-link fix, the breadcrumbs
// with the regroup arrival between their recording and their follow-up,
// the follow driver with its route events, the go-there and regroup walks,
// and last the test-teleport follow-up, the catch-up and the rejoin.
//
// The level keeps one CoopPartnerStepState per partner and binds it to the
// partner context; the hosts reach the partner's actor, its NPC controller,
// the combat session, the renderer and the breadcrumb step.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "coop_catch_up.h"
#include "coop_follow_driver.h"
#include "coop_partner_boxes.h"
#include "coop_partner_combat.h"
#include "coop_partner_life.h"
#include "coop_partner_orders.h"
#include "coop_partner_pickups.h"
#include "coop_rejoin.h"

namespace tovik {

// Everything one partner's step keeps from frame to frame.
struct CoopPartnerStepState {
    CoopPartnerLife life;
    CoopPartnerLoadout loadout;
    CoopPartnerOrders orders;
    CoopPartnerHold hold;
    CoopFollowState follow;
    std::optional<CoopPoint> follow_point;
    std::int32_t pending_move_node = -1;
    bool point_route_pending = false;
    std::int32_t crumb_node = -1;
    CoopCombatState combat;
    CoopHeldShots held_shots;
    std::int32_t last_ai_mode = 0;
    std::int32_t saved_ai_mode = 7;
    CoopBridgeRecord bridge;
    CoopBoxTrip box_trip;
    CoopCatchUpState catch_up;
    CoopRejoinState rejoin;
    CoopTestTeleport test_teleport;
    PartnerPickupTrip pickup;
    std::string last_scan;
    CoopBuddyClimb buddy;
    CoopErrandDriver errands;
    // An objective number given by a command (0 none) and the partner's
    // level job number, its task number among the rules, which the message
    // pump's level-task closing answers each frame.
    std::uint32_t level_task = 0;
    std::int32_t level_job = 0;
};

struct CoopPartnerStepHosts {
    const CoopPartnerJobsHost& jobs;
    const CoopPartnerLifeHost& life;
    const CoopPartnerOrderHost& orders;
    const CoopPartnerCombatHost& combat;
    const CoopPickupHost& pickups;
    const CoopFollowDriverHost& follow;
    const CoopPartnerMoveHost& moves;
    const CoopPartnerBoxHost* boxes = nullptr;  // none in a level without co-op boxes or rules
    // The controller's current link code word.
    std::function<void(std::int32_t code)> set_link_code;
    // The breadcrumb step: the recording (first partner only) and the
    // crumb follow-up, which answers whether a crumb drives the partner.
    std::function<void()> record_breadcrumbs;
    std::function<bool(bool with_player, bool blocked, bool busy)> follow_breadcrumbs;
};

// The level's settings and tables, the same for every partner.
struct CoopPartnerStepLevel {
    const NpcNodeGraph& graph;
    const CoopFollowSettings& follow;
    const CoopPartnerTuning& tuning;
    const CoopCombatSettings& combat;
    const CoopCatchUpSettings& catch_up;
    const CoopGoThereTuning& go_there;
    const PartnerTripLimits& pickups;
    const CoopLoadoutSource& loadout;
    bool breadcrumbs_on = true;
    bool partner_pickups = false;
    bool stealth = false;  // --partner-stealth
    std::int32_t level_nodes = 0;
    std::int32_t player_object = 0;
    std::int32_t& rejoins;  // the level's rejoin counter
    const CoopBoxLevel* boxes = nullptr;
};

// What changes from frame to frame and partner to partner.
struct CoopPartnerStepFrame {
    std::uint32_t frame = 0;
    float frame_time = 0.0f;
    std::size_t partner = 0;
    std::size_t partners = 1;
    std::int32_t script_npc = 0;
    std::uint64_t actor = 0;
    CoopDropRequest drop;
    std::optional<PartnerCommand>* command = nullptr;  // the partner's slot
    PlayCameraRecord camera;
    CoopRootTransform player;
    bool player_settled = true;
    bool player_crouch = false;
    bool player_crawl_zone = false;
    std::vector<std::uint64_t> claimed_backpacks;  // by the other partners' trips
    // The co-op boxes and rules.
    std::vector<std::uint64_t> player_boxes;
    bool box_driver = false;
    bool triangle_held = false;
    std::int32_t level_job = 0;
    std::uint32_t tasks_partners = 0;
    std::vector<std::pair<std::uint32_t, std::int32_t>> served;
};

void coop_partner_step(const CoopPartnerStepLevel& level, const CoopPartnerStepHosts& hosts,
                       CoopPartnerStepState& state, const CoopPartnerStepFrame& now,
                       std::ostream& out);

// At the level set-up, inside the partner's context: its population record's
// items become its record weapons (coop_note_record_items).
void coop_partner_note_record_items(const CoopPartnerStepLevel& level, const CoopPartnerStepHosts& hosts,
                                    CoopPartnerStepState& state, const CoopPartnerStepFrame& now,
                                    std::ostream& out);

// Takes the current partner (index `partner`) along after the player's test
// teleport: `coop_partner_follow_test_teleport` over the partner's step
// state, run inside its context; `team_task` is the running one.
void coop_partner_step_test_teleport(const CoopPartnerStepLevel& level,
                                     const CoopPartnerStepHosts& hosts, CoopPartnerStepState& state,
                                     std::size_t partner,
                                     const std::optional<CoopRunningTeamTask>& team_task,
                                     const CoopRootTransform& player, std::uint32_t frame,
                                     std::ostream& out);

}  // namespace tovik
