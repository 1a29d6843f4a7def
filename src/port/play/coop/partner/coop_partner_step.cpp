/*
 * A frame is carried through one partner's stages here, with the life phase as the gate: unless it
 * answers live, nothing after it runs. Each later stage is given a frame struct of values gathered
 * here and references into the partner's kept state, so it sees what earlier stages changed. Flags
 * worked out on the way, such as errand, box_engaged and order_or_hold, are how earlier stages
 * hold back pickups, breadcrumbs, following and catch-up. Moving a stage therefore changes which
 * frame's state the others see. Level set-up and the test teleport have their own small entry
 * points over the same state.
 */
#include "coop_partner_step.h"

#include <cmath>

#include "coop_host_slot.h"

namespace tovik {

namespace {

// The ladder bit and both busy masks are tested on status word 1, the crouch bit on word 3, so
// equal bit values there are unrelated. kCrumbBusyBits is kBusyBits plus 0x40c00, and both masks
// contain the ladder bit.
constexpr std::uint32_t kLadderBit = 0x10000u;
constexpr std::uint32_t kCrouchBit = 0x2u;
constexpr std::uint32_t kBusyBits = 0xbf182u;
constexpr std::uint32_t kCrumbBusyBits = 0xffd82u;
constexpr std::int32_t kCrawlLinkCode = 8;

template <typename Slot>
const Slot& step_slot(const Slot& slot, const char* name) {
    return coop_host_slot(slot, "Coop partner step", name);
}

// Gathers the bindings for the life code in one place, for the frame step and the set-up call
// alike. The values are matched by position, so a change to the order of the struct's members must
// be repeated here.
CoopPartnerLifeStep partner_life_step(const CoopPartnerStepLevel& level, const CoopPartnerStepHosts& hosts,
                                      CoopPartnerStepState& s, const CoopPartnerStepFrame& now,
                                      std::optional<PartnerCommand>& command, std::ostream& out) {
    const CoopPartnerRouteState route{s.hold, s.follow, s.follow_point, s.point_route_pending,
                                      s.pending_move_node};
    return {hosts.life,    level.graph,  now.frame,   now.frame_time,
            now.script_npc, now.actor,   now.partner, level.follow.height_tolerance,
            level.stealth, level.loadout, s.life,     s.loadout,
            s.orders,      s.combat,     route,       s.box_trip,
            s.catch_up,    s.rejoin,     command,     s.buddy.latch,
            s.saved_ai_mode, out};
}

}  // namespace

void coop_partner_note_record_items(const CoopPartnerStepLevel& level, const CoopPartnerStepHosts& hosts,
                                    CoopPartnerStepState& s, const CoopPartnerStepFrame& now,
                                    std::ostream& out) {
    // No command exists at set-up, so an empty local fills the slot that the life bindings
    // require.
    std::optional<PartnerCommand> no_command;
    coop_note_record_items(partner_life_step(level, hosts, s, now, no_command, out));
}

void coop_partner_step(const CoopPartnerStepLevel& level, const CoopPartnerStepHosts& hosts,
                       CoopPartnerStepState& s, const CoopPartnerStepFrame& now, std::ostream& out) {
    // Without a slot from the caller, an empty local takes its place and later code needs no null
    // test. With one, the reference is the caller's own slot, so taking the command empties it
    // there.
    std::optional<PartnerCommand> no_command;
    std::optional<PartnerCommand>& command = now.command != nullptr ? *now.command : no_command;
    const CoopPartnerLifeStep life = partner_life_step(level, hosts, s, now, command, out);
    // A partner in another phase stops here, so its orders, trips and catch-up do not advance on
    // this frame.
    if (coop_partner_life_step(life, now.drop) != CoopLifePhase::live) return;
    coop_partner_state_logs(life);

    // Copied once after the life phase. The stages below share this position, even if one of them
    // moves the partner.
    const CoopPoint partner = step_slot(hosts.life.position, "position")();
    const CoopPoint& player = now.player.position;
    const CoopPartnerJobs jobs{level.graph, hosts.jobs, s.hold, now.frame,
                               partner,     level.follow.height_tolerance, out};
    const auto& status = step_slot(hosts.life.status_word, "status word");
    // Also read once and reused to the end of the step, unlike words 3 and 5, which are read where
    // they are needed.
    const std::uint32_t word1 = status(1);
    const bool on_ladder = (word1 & kLadderBit) != 0;
    const bool trip_was_active = s.box_trip.active;

    // A new command, then the attack order's end.
    const CoopOrderFrame order_frame{now.frame, now.script_npc, partner, player, now.camera,
                                     s.combat.may_fire};
    // Comes before the attack check, so an attack order accepted now is already tested against its
    // target's state on the same frame.
    bool order_this_frame = coop_take_command(
        jobs, hosts.orders, level.follow, command, order_frame,
        {s.orders, s.follow, s.follow_point, s.pending_move_node, s.point_route_pending, s.rejoin});
    coop_attack_order_check(hosts.orders, s.orders, now.frame, out);

    // The buddy climb, the co-op box trip, the errands and the second round.
    if (level.boxes != nullptr) {
        CoopBoxFrame box;
        box.frame = now.frame;
        box.script_npc = now.script_npc;
        // Partner index 0 becomes agent 1 and index 2 becomes agent 3, so no partner is agent 0.
        box.partner_agent = static_cast<std::int64_t>(now.partner + 1);
        box.partner = partner;
        box.player = player;
        box.status_word1 = word1;
        box.action = status(5);
        box.player_boxes = now.player_boxes;
        box.box_driver = now.box_driver;
        box.trip_was_active = trip_was_active;
        box.triangle_held = now.triangle_held;
        box.level_job = now.level_job;
        box.tasks_partners = now.tasks_partners;
        box.served = now.served;
        // The host is demanded only inside this branch; a level without box data may leave the
        // pointer null.
        const CoopPartnerBoxHost& host = *coop_host_slot(hosts.boxes, "Coop partner step", "box host");
        const CoopBoxState state{s.buddy,       s.box_trip,           s.errands,
                                 s.orders,      s.follow,             s.follow_point,
                                 s.pending_move_node, s.point_route_pending};
        coop_buddy_climb_step(jobs, host, *level.boxes, box, state);
        coop_box_and_errand_step(jobs, host, *level.boxes, box, state);
    }
    // Worked out after the box stage, so an errand or box trip that began or ended there already
    // counts for fighting, pickups and following.
    const bool errand = s.errands.assist.active || s.errands.runner.active;
    const bool box_engaged = s.box_trip.active;

    // Combat engagement, fighting and weapons.
    CoopEngagementFrame engage;
    engage.frame = now.frame;
    engage.actor = now.actor;
    engage.partner = partner;
    engage.player = player;
    engage.on_ladder = on_ladder;
    engage.box_engaged = box_engaged;
    engage.errand = errand;
    engage.combat_session = level.loadout.combat_session;
    engage.record_loadout = level.loadout.mode == kCoopLoadoutRecord;
    engage.database = level.loadout.database;
    const CoopEngagementStep fight = coop_engagement_step(
        hosts.combat, level.combat, engage,
        {s.combat, s.orders, s.bridge, s.last_ai_mode, s.pending_move_node, s.point_route_pending,
         s.hold.holding, s.hold.companion},
        out);
    // Joins the taken command with what the engagement step reports. order_or_hold then blocks
    // breadcrumbs and is passed to the follow driver, while the catch-up looks at the fighting
    // hold alone.
    order_this_frame = order_this_frame || fight.order_this_frame;
    const bool order_or_hold = order_this_frame || fight.fighting_hold;

    // The pickup trip or scan.
    CoopPickupFrame pick;
    pick.frame = now.frame;
    pick.script_npc = now.script_npc;
    pick.partner = partner;
    pick.player = player;
    // All three conditions are needed. When one fails, a trip already running is dropped, not just
    // new scans held back.
    pick.pickups_on = level.partner_pickups && level.loadout.mode != kCoopLoadoutRecord &&
                      level.loadout.combat_session;
    // The combat flags are read after the engagement step, so a fight that starts on this frame
    // drops a pickup trip at once.
    pick.busy.player_in_combat = s.combat.in_combat;
    pick.busy.engaged = s.combat.engaged;
    pick.busy.box = box_engaged;
    pick.busy.command = errand;
    pick.busy.ladder = on_ladder;
    pick.busy.climb = s.buddy.latch;
    // Node 0 is a real crumb and -1 means none, hence the comparison with zero. The crumb
    // follow-up and the follow driver have not run yet, so this is the crumb left from before.
    pick.busy.crumb_pending = s.crumb_node >= 0;
    pick.busy.other = !coop_role_is_not_cover(s.orders.role) || !coop_is_following(s.orders);
    pick.database = level.loadout.database;
    pick.claimed = now.claimed_backpacks;
    coop_pickup_step(jobs, hosts.pickups, level.pickups, level.follow, pick,
                     {s.pickup, s.last_scan, s.follow_point, s.follow, s.point_route_pending,
                      s.pending_move_node});

    // The crawl link: a crouching partner on a link of code 0 crawls.
    if ((status(3) & kCrouchBit) != 0 && step_slot(hosts.life.link_code, "link code")() == 0) {
        // Only a link code of 0 is replaced; any other code stays as it is.
        step_slot(hosts.set_link_code, "link code")(kCrawlLinkCode);
    }

    const std::int32_t physical_mode = step_slot(hosts.life.physical_mode, "physical mode")();
    bool crumb_active = false;
    if (level.breadcrumbs_on) {
        // Recording happens once per frame however many partners there are, and only when partner
        // 0 has passed the life check above.
        if (now.partner == 0) step_slot(hosts.record_breadcrumbs, "breadcrumb recording")();
        coop_regroup_arrival(s.orders, level.follow, level.tuning, partner, player, now.frame, out);
        // Both limits must hold: with a near_distance of 5 and a down_height of 2, a partner 3
        // away but 4 lower is not with the player.
        const bool with_player =
            coop_horizontal_distance(partner, player) <= level.follow.near_distance &&
            std::fabs(partner[2] - player[2]) <= level.tuning.down_height;
        // Blocked covers what the partner has been given to do, busy what its body is doing. The
        // pickup flag is read after the pickup stage, so a trip started on this frame already
        // blocks crumbs.
        const bool blocked = errand || s.box_trip.active || order_or_hold || s.buddy.latch ||
                             s.pickup.active || !coop_is_following(s.orders);
        const bool busy = on_ladder || physical_mode != 0 || (word1 & kCrumbBusyBits) != 0;
        crumb_active = step_slot(hosts.follow_breadcrumbs, "crumb follow-up")(with_player, blocked, busy);
    }

    CoopFollowFrame follow;
    follow.frame = now.frame;
    follow.script_npc = now.script_npc;
    follow.partner_index = now.partner;
    follow.partners = now.partners;
    follow.partner = partner;
    follow.player = player;
    follow.player_object = level.player_object;
    follow.player_crouch = now.player_crouch;
    follow.player_crawl_zone = now.player_crawl_zone;
    follow.on_ladder = on_ladder;
    follow.errand = errand;
    follow.box_engaged = box_engaged;
    follow.crumb_active = crumb_active;
    // Read again after the crumb follow-up, so it can differ from the value the pickup stage was
    // given.
    follow.crumb_pending = s.crumb_node >= 0;
    follow.order_or_fight_hold = order_or_hold;
    follow.pickup_active = s.pickup.active;
    follow.breadcrumbs_on = level.breadcrumbs_on;
    // True only on the way into a box, for the partner's own trip or for an errand's. Once inside
    // it turns false, although box_engaged or errand can still be true.
    follow.box_entering = (s.box_trip.active && !s.box_trip.inside) ||
                          (s.errands.runner.active && s.errands.runner.trip.active &&
                           !s.errands.runner.trip.inside);
    follow.climbing = s.buddy.latch || physical_mode != 0;
    coop_follow_driver_step(jobs, hosts.follow, level.follow, level.go_there, follow,
                            {s.follow, s.orders, s.pending_move_node, s.point_route_pending,
                             s.crumb_node, s.bridge, s.rejoin});

    CoopCatchUpFrame catch_up;
    catch_up.frame_time = now.frame_time;
    catch_up.partner = partner;
    catch_up.player = now.player;
    catch_up.player_settled = now.player_settled;
    // Uses the narrower mask: a status word with only 0x400 set keeps crumbs busy but does not
    // hold back the catch-up. Engagement, a pending crumb and a pending regroup are handed over as
    // separate flags.
    catch_up.busy = errand || box_engaged || on_ladder || fight.fighting_hold || s.buddy.latch ||
                    physical_mode != 0 || (word1 & kBusyBits) != 0 || !coop_is_following(s.orders);
    catch_up.engaged = s.combat.engaged;
    catch_up.crumb_pending = s.crumb_node >= 0;
    catch_up.regroup_pending = s.orders.regroup_pending != 0;
    catch_up.camera_valid = now.camera.valid;
    catch_up.camera = now.camera.position;
    catch_up.level_nodes = level.level_nodes;
    catch_up.others = level.follow.others;
    catch_up.spacing = level.follow.spacing;
    const CoopPartnerMoves moves{level.graph, hosts.moves, life.route, now.frame,
                                 level.follow.height_tolerance, out};
    // Runs last, after the follow driver has had its turn with the same rejoin and bridge state.
    // The rejoin counter belongs to the level, so partners add to one shared number.
    coop_catch_up_step(moves, level.catch_up, level.tuning, catch_up,
                       {s.catch_up, s.rejoin, s.test_teleport, s.bridge, level.rejoins});
}

void coop_partner_step_test_teleport(const CoopPartnerStepLevel& level,
                                     const CoopPartnerStepHosts& hosts, CoopPartnerStepState& s,
                                     std::size_t partner,
                                     const std::optional<CoopRunningTeamTask>& team_task,
                                     const CoopRootTransform& player, std::uint32_t frame,
                                     std::ostream& out) {
    // There is no life step in this call, so the route bindings are built here from the same state
    // members. The life phase is not consulted and no command is taken.
    const CoopPartnerRouteState route{s.hold, s.follow, s.follow_point, s.point_route_pending,
                                      s.pending_move_node};
    const CoopPartnerMoves moves{level.graph, hosts.moves, route, frame,
                                 level.follow.height_tolerance, out};
    coop_partner_follow_test_teleport(moves, s.test_teleport, partner, team_task, player);
}

}  // namespace tovik
