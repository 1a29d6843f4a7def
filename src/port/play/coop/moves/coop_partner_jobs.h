#pragma once
// Small jobs the per-frame partner step shares, acting on the current
// partner: releasing its hold, knowing and reseating the node its routes
// start from, finishing a co-op errand, ending a go-there, testing whether a
// point can be routed to, and posting a partner notice on the HUD ticker.
// The partner step reaches the partner's NPC controller, the node queries
// and the HUD through a host bundle; an empty slot fails by name.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "coop_orders.h"
#include "npc_node_graph.h"

namespace tovik {

struct CoopPartnerJobsHost {
    // The partner's NPC controller.
    std::function<void()> resume_movement;
    // After ResumeMovement: true while it waits for a route start.
    std::function<bool()> waits_for_route_start;
    std::function<std::int32_t()> current_route_node;
    std::function<std::int32_t()> pending_route_node;
    std::function<std::uint32_t()> route_flags;
    std::function<void(std::int32_t node)> route_to_node;
    std::function<void()> reset_path_distance;
    // StopMovement with priority 100 for 3600.0.
    std::function<void()> stop_movement;
    std::function<void()> clear_path_event;
    // Node queries: the nearest Nav node within the follow height tolerance
    // at any distance (-1 none), crawl-only nodes, and the player's
    // collision world between two points raised by 0.5.
    std::function<std::int32_t(const NpcVec4& at)> nearest_nav_node;
    std::function<bool(std::int32_t node)> crawl_only_node;
    std::function<bool(const NpcVec4& from, const NpcVec4& to)> segment_blocked;
    // The route manager's region group at a point (may throw its own error).
    std::function<std::int32_t(const NpcVec4& point)> route_region;
    // The errand's busy tests: the buddy-climb latch, the co-op box's
    // interact pair held by this partner, the partner's status word 1 and
    // its action word.
    std::function<bool()> buddy_latch;
    std::function<bool(std::int32_t box)> box_pair_busy;
    std::function<std::uint32_t()> status_word;
    std::function<std::uint32_t()> action_word;
    // The HUD ticker; empty when the level has no HUD object.
    std::function<void(const std::string& text)> post_ticker;
};

// The partner step's hold: holding, its companion byte, and whether a
// deferred release was logged.
struct CoopPartnerHold {
    bool holding = false;
    bool companion = false;
    bool deferral_logged = false;
};

struct CoopPartnerJobs {
    const NpcNodeGraph& graph;
    const CoopPartnerJobsHost& host;
    CoopPartnerHold& hold;
    std::uint32_t frame = 0;
    NpcVec4 partner{};
    float height_tolerance = 3.0f;  // the follow settings'
    std::ostream& out;
};

void coop_release_hold(const CoopPartnerJobs& jobs);
// The node the partner's routes start from, or -1.
std::int32_t coop_partner_route_start(const CoopPartnerJobs& jobs);
void coop_reseat_route_start(const CoopPartnerJobs& jobs, const std::string& reason);
bool coop_route_point_test(const CoopPartnerJobs& jobs, const NpcVec4& point);
// A null text does nothing.
void coop_partner_notice(const CoopPartnerJobs& jobs, const char* text);

struct CoopErrandRecord {
    std::uint32_t start_frame = 0;
    bool active = false;
};

// 0 none, 1 boost, 2 climb.
struct CoopBuddyRecord {
    std::uint8_t kind = 0;
    std::int32_t box = -1;
    bool present = false;
};

// What the errand end needs of a done command rule.
struct CoopDoneRule {
    std::string name;
    std::string done_text;
    bool hold_when_done = false;
};

struct CoopErrandState {
    CoopErrandRecord& errand;
    CoopBuddyRecord& buddy;
    std::uint32_t saved_action = 0;  // when the errand began
    std::optional<CoopDoneRule>& done_rule;
    std::optional<std::uint32_t>& rule_done_notice;  // frame of the done notice
    CoopPartnerOrders& orders;
    std::int32_t& pending_move_node;
    bool& point_route_pending;
};

void coop_errand_step(const CoopPartnerJobs& jobs, CoopErrandState& state);

// The go-there ends: at its place, or where the partner is when it failed.
void coop_go_there_arrived(const CoopPartnerJobs& jobs, CoopPartnerOrders& orders,
                           const std::string& place, float distance);
void coop_go_there_failed(const CoopPartnerJobs& jobs, CoopPartnerOrders& orders,
                          const std::string& reason, std::size_t partner, std::size_t partners);

}  // namespace tovik
