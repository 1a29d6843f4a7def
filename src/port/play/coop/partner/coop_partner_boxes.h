#pragma once
// The places of a level that need two agents, as a partner's live step
// meets them: the buddy climb (the partner as the follower of a two-agent
// climb), the co-op box trip (the level-tasks partner walks into the co-op
// box the player stands in and presses Triangle there, and again on the
// box's second round), and the command rule errands (into a rule's box,
// wait for the carriers and the cue, Triangle, hold). The decisions are the
// box trips' and the rule runner's; this acts on their answers.
//
// Error texts (std::runtime_error):
//   "--coop-partner: the partner's root is parented at the box placement (001bc4b0 writes nothing)"
//   "Coop partner boxes: the host's <slot> is not linked"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "coop_box_trip.h"
#include "coop_command_rules.h"
#include "coop_orders.h"
#include "coop_partner_jobs.h"
#include "coop_rejoin.h"
#include "coop_rule_runner.h"
#include "hotbox_registry.h"

namespace tovik {

// A co-op box's interact pair (agents -1 none).
struct CoopInteractPair {
    bool done = false;
    std::int64_t first = -1;
    std::int64_t second = -1;
    bool armed = false;
};

struct CoopPartnerBoxHost {
    // The NPC controller.
    std::function<std::int32_t()> link_code;
    std::function<void(std::int32_t)> set_link_code;
    std::function<void(bool)> set_buddy_follower;
    std::function<bool()> hanging;
    // Clears the buddy-follower and hanging flags and queues AI event 6.
    std::function<void()> release_hang;
    std::function<void(std::int32_t event)> post_ai_event;
    std::function<std::int32_t(std::int32_t node)> move_to_node;
    std::function<std::optional<bool>(const CoopPoint& point)> route_to_point;
    std::function<void()> stop_movement;  // priority 100 for 3600.0
    std::function<void(std::int32_t speed_class)> set_travel_speed;
    std::function<void()> clear_path_event;
    std::function<std::optional<std::uint8_t>()> take_path_event;
    std::function<bool()> destination_reached;
    std::function<void()> reset_path_distance;
    // The partner's actor.
    std::function<void(const HotboxTrigger& trigger)> send_trigger;
    std::function<bool(const CoopRotationRows& rows, const CoopPoint& position)> teleport;
    std::function<void(const std::string& reason)> clear_pending_crumbs;
    std::function<bool(const CoopPoint& from, const CoopPoint& to)> segment_blocked;
    // The session: a box's interact pair, the game screen's prompt (none
    // without a game screen), and the rule context's tests.
    std::function<std::optional<CoopInteractPair>(std::uint64_t box)> interact_pair;
    std::function<bool()> game_screen;
    std::function<void(const std::string& text)> show_prompt;
    std::function<void()> hide_prompt;
    std::function<std::int64_t(std::string_view name)> variable;
    std::function<bool()> carriers_in_place;
    std::function<bool(std::uint64_t box)> kneel_test;
    std::function<bool(std::uint64_t box)> agent_test;
    std::function<bool(std::uint32_t flag)> trigger_flag_test;
};

struct CoopBuddyClimb {
    bool latch = false;
    std::int32_t saved_link_code = 0;
    std::int32_t round = 0;
    std::uint32_t hang_frame = 0;
    bool hang_valid = false;
    bool refused = false;
    std::uint64_t box = 0;  // the co-op box trip's at the latch
    bool box_active = false;
};

struct CoopErrandDriver {
    CoopRuleRunner runner;
    CoopErrandRecord assist;  // the partner pressed Triangle in a rule's box
    std::int32_t move_node = -1;
    bool destination_reached = false;
    std::uint32_t route_start_frame = 0;
    CoopPoint deferred{0, 0, 0, 1};
    bool deferred_pending = false;
    std::uint32_t saved_action = 0;
    bool second_round = false;
    std::optional<CoopDoneRule> done_rule;
    std::optional<std::uint32_t> done_notice;
    CoopBuddyRecord buddy;
};

struct CoopBoxLevel {
    const HotboxRegistry& hotboxes;
    const std::vector<CoopCommandRule>& rules;
    std::string level_name;
    bool first_hang_drop = false;  // --coop-first-hang-drop
};

struct CoopBoxFrame {
    std::uint32_t frame = 0;
    std::int32_t script_npc = 0;
    std::int64_t partner_agent = 1;  // its agent number in interact pairs
    std::int64_t player_agent = 0;
    CoopPoint partner{0, 0, 0, 1};
    CoopPoint player{0, 0, 0, 1};
    std::uint32_t status_word1 = 0;
    std::uint32_t action = 0;  // status word 5
    std::vector<std::uint64_t> player_boxes;
    bool box_driver = false;  // the first level-tasks partner
    bool trip_was_active = false;
    bool triangle_held = false;
    std::int32_t level_job = 0;
    std::uint32_t tasks_partners = 0;
    std::vector<std::pair<std::uint32_t, std::int32_t>> served;
};

struct CoopBoxState {
    CoopBuddyClimb& buddy;
    CoopBoxTrip& trip;
    CoopErrandDriver& errand;
    CoopPartnerOrders& orders;
    CoopFollowState& follow;
    std::optional<CoopPoint>& follow_point;
    std::int32_t& pending_move_node;
    bool& point_route_pending;
};

// Item 4 of the live step.
void coop_buddy_climb_step(const CoopPartnerJobs& jobs, const CoopPartnerBoxHost& host,
                           const CoopBoxLevel& level, const CoopBoxFrame& now, CoopBoxState state);
// Item 5: the co-op box trip, the errands and the co-op box's second round.
void coop_box_and_errand_step(const CoopPartnerJobs& jobs, const CoopPartnerBoxHost& host,
                              const CoopBoxLevel& level, const CoopBoxFrame& now,
                              CoopBoxState state);

}  // namespace tovik
