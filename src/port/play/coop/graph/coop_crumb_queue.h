#pragma once
// Each partner's queue of crumbs to follow, oldest first, and the per-frame
// breadcrumb step: in the first partner's turn the player is sampled,
// traversals become crumbs queued for every partner and the walking trail
// grows; in every partner's turn its queue is followed up (crumbs reached
// are dropped, stalled ones sent again or given up, the front crumb's goal
// sent as a MoveToNode order) and cleared once the partner is back with the
// player. Every decision is one "Coop breadcrumbs (port-only)" line.

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "coop_crumbs.h"
#include "coop_traversal.h"

namespace tovik {

struct CoopCrumb {
    CoopLinkType kind = CoopLinkType::none;
    std::vector<std::int32_t> nodes;  // grows at the end when the walking trail moves the goal
    std::int32_t start_node = -1;
    std::int32_t goal_node = -1;
    std::vector<std::int32_t> joins;
    std::uint64_t links_added = 0;
    bool end_joined = false;
    std::uint32_t queued_frame = 0;
    std::uint32_t first_send_frame = 0;
    bool sent = false;
    std::uint32_t frames_since_sent = 0;
    std::uint32_t resends = 0;
    NpcVec4 progress_position{};
    std::uint32_t progress_frame = 0;
};

// A crumb for an installed chain.
CoopCrumb coop_crumb_of_chain(CoopLinkType kind, const CoopCrumbChain& chain, std::uint32_t frame);

struct CoopCrumbQueue {
    std::deque<CoopCrumb> crumbs;
    // Crumb nodes offered as join candidates to later crumbs, walking nodes
    // and bridges; never removed.
    std::vector<std::int32_t> remembered;
    std::int32_t queued = 0;
    std::int32_t arrived = 0;
    std::int32_t given_up = 0;  // timed out, dropped for room or popped
    std::int32_t cleared = 0;

    // Remembers the crumb's nodes and appends it; the oldest crumbs beyond
    // `max_pending` are given up.
    void push(const CoopPartnerTuning& tuning, const CoopCrumb& crumb);
    // Moves the goals along the walking trail; the moved crumbs are sent
    // afresh. True when any crumb changed.
    bool retarget(std::int32_t old_goal, std::int32_t new_goal);
    std::optional<CoopCrumb> pop_front();
    std::uint64_t clear();
};

struct CoopCrumbFollowUp {
    bool has_crumb = false;
    std::int32_t goal = -1;
    bool send = false;
    std::vector<CoopCrumb> arrived;
    std::vector<CoopCrumb> given_up;
    std::uint64_t cleared = 0;
};

CoopCrumbFollowUp& coop_follow_up_crumbs(CoopCrumbFollowUp& answer, CoopCrumbQueue& queue,
                                         const CoopPartnerTuning& tuning, const NpcNodeGraph& graph,
                                         const NpcVec4& partner, std::uint32_t frame,
                                         bool with_player, bool blocked, bool busy);

// Clears a partner's queue and its current crumb goal; logs the number
// removed, when any, with the reason.
void coop_clear_pending_crumbs(CoopCrumbQueue& queue, std::int32_t& current_goal,
                               const std::string& reason, std::ostream& out);

// The session's recording state, run in the first partner's turn.
struct CoopBreadcrumbRecorder {
    CoopTraversalDetector detector;
    CoopTrail trail;
    std::uint32_t next_id = kCoopFirstBreadcrumbId;
    std::uint8_t last_crouch = 0;
    std::uint8_t last_crawl_zone = 0;
};

// One partner as the breadcrumb step sees it: its queue and its current
// crumb goal (-1 none).
struct CoopCrumbPartner {
    CoopCrumbQueue* queue = nullptr;
    std::int32_t* current_goal = nullptr;
};

struct CoopBreadcrumbGraph {
    NpcNodeGraph& graph;
    std::int32_t base = 0;
    std::int32_t scan = 0;
    const CoopPartnerTuning& tuning;
    const CoopBreadcrumbHost& host;
};

// The first partner's turn: samples, detects, installs crumbs for every
// partner (`partners` first partner first) and grows the walking trail.
void coop_record_breadcrumbs(CoopBreadcrumbRecorder& recorder, const CoopBreadcrumbGraph& level,
                             const CoopPlayerSample& sample,
                             const std::vector<CoopCrumbPartner>& partners, std::ostream& out);

// What the breadcrumb step asks of the current partner.
struct CoopCrumbPartnerHost {
    std::function<void()> release_hold;
    // The travel speed from the horizontal distance to the player.
    std::function<void(float horizontal_distance)> set_travel_speed;
    // MoveToNode; returns the order's result.
    std::function<std::int32_t(std::int32_t node)> move_to_node;
    // The node becomes the partner's route goal and follow node.
    std::function<void(std::int32_t node)> set_route_goal;
    std::function<void()> reset_follow;
    std::function<void(const std::string& reason)> reseat_route_start;
    std::function<std::int32_t()> route_start;
};

struct CoopCrumbFollowFrame {
    std::uint32_t frame = 0;
    NpcVec4 partner{};
    NpcVec4 player{};
    bool with_player = false;
    bool blocked = false;
    bool busy = false;
    bool first_partner = false;
    std::int32_t script_npc = 0;
};

// A partner's turn: follows up its queue, logs and acts on the answer.
// Returns whether a crumb is active (the follow driver then stays idle).
bool coop_follow_breadcrumbs(CoopCrumbPartner partner, const CoopBreadcrumbGraph& level,
                             const CoopCrumbFollowFrame& now, const CoopCrumbPartnerHost& host,
                             std::ostream& out);

// The partner's MoveToNode route reported no route: when it was to the front
// crumb's goal, that crumb is dropped. A walk bridge's start is remembered in
// `bridge_dead_end` so the next bridge from it is refused.
bool coop_crumb_no_route(CoopCrumbPartner partner, std::int32_t route_goal, std::uint32_t frame,
                         std::int32_t& bridge_dead_end, const CoopCrumbPartnerHost& host,
                         std::ostream& out);

}  // namespace tovik
