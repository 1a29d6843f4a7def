/*
 * Connects the co-op partner's host interfaces to one world actor and its NPC controller. The
 * binding function first builds a set of shared movement, event and fire callbacks, then copies
 * them into the job, life, order, combat, pickup, follow, move and box hosts, so these act on the
 * same controller state. Callbacks that need a controller stay unbound without one. The callbacks
 * keep raw pointers to the world, controller and graph, which must outlive the bound hosts.
 * Binding has to come before the step hosts are taken.
 */
#include "level_coop_hosts.h"

#include <cmath>

#include "actor_animation_receivers.h"
#include "actor_world.h"
#include "coop_nav_queries.h"
#include "npc_ai_controller.h"
#include "solo_actor_simulation.h"

namespace tovik::play {

namespace {

// One priority serves both the movement stop and the fire hold; the release test for the fire hold
// compares against the same value.
constexpr std::int32_t kPartnerHoldPriority = 100;
constexpr float kPartnerHoldSeconds = 3600.0f;
constexpr std::uint8_t kPlaceAndOrient = 2;

CoopPoint actor_place(const SoloActorSimulation& actor) {
    const auto at = actor.position();
    return {at[0], at[1], at[2], 1.0f};
}

// The root pose is a flat array: elements 0 to 3 are the rotation and 4 to 6 the position, to
// which a fourth component of 1 is added.
CoopRootTransform actor_root(SoloActorSimulation& actor) {
    const SoloActorSimulation::Pose pose = actor.root_pose();
    return {{pose[0], pose[1], pose[2], pose[3]}, {pose[4], pose[5], pose[6], 1.0f}};
}

}  // namespace

// Maps a word number to a field of the actor's status record. Numbers outside 0 to 5 give 0, which
// a caller cannot tell from a field that holds 0.
std::uint32_t level_actor_status_word(SoloActorSimulation& actor, int word) {
    const ActorAnimationReceiverState& s = actor.status_record();
    switch (word) {
        case 0: return s.state_word;
        case 1: return s.action_mask;
        case 2: return s.action_seen;
        case 3: return s.motion_flags;
        case 4: return s.event_flags;
        case 5: return static_cast<std::uint32_t>(s.top_action);
        default: return 0;
    }
}

namespace {

// Builds the four-row target from three rotation rows, whose fourth component is 0, and a position
// row, whose fourth component is 1. The position's own fourth component is ignored. True means the
// actor reported the teleport as done.
bool teleport_actor(SoloActorSimulation& actor, const CoopRotationRows& rows, const CoopPoint& at) {
    ActorTeleportTarget target{};
    for (std::size_t r = 0; r < 3; ++r) target[r] = {rows[r][0], rows[r][1], rows[r][2], 0.0f};
    target[3] = {at[0], at[1], at[2], 1.0f};
    return actor.teleport(kPlaceAndOrient, target).done != 0;
}

}  // namespace

void level_partner_hold_fire(NpcAiComponent& c, bool on) {
    if (on) {
        // The hold sets permission 0 at priority 100.
        set_fire_permission(c, 0, kPartnerHoldPriority);
    } else if (c.fire_permission_priority <= kPartnerHoldPriority) {
        // Release happens only when the current priority is 100 or lower. A permission set at 150
        // is left untouched, while one at 100 goes back to permission 1 and priority 0, open to
        // later requests.
        c.fire_permission = 1;
        c.fire_permission_priority = 0;
    }
}

CoopPartnerStepHosts LevelCoopHosts::step() const {
    // The boxes are passed by address, so this LevelCoopHosts object must stay alive and in place
    // for as long as the returned step hosts are used.
    return CoopPartnerStepHosts{jobs, life, orders, combat, pickups, follow, moves, &boxes,
                                set_link_code, record_breadcrumbs, follow_breadcrumbs};
}

// The sources are read during this call alone: the callbacks capture copies of the pointers,
// handles and tolerance, and none refers back to the source struct or to h. Later changes to the
// source struct therefore have no effect until the hosts are bound again.
void bind_level_coop_hosts(LevelCoopHosts& h, const LevelCoopHostSources& in) {
    ActorWorld* world = in.world;
    const std::uint64_t handle = in.actor;
    const std::uint64_t player = in.player;
    NpcAiController* npc = in.controller;
    const NpcNodeGraph* graph = in.graph;
    const float tolerance = in.height_tolerance;
    // The actor is looked up by handle on every call, so no callback holds on to an actor
    // reference between calls. The world pointer is not tested and must be valid once such a
    // callback runs.
    const auto actor = [world, handle]() -> SoloActorSimulation& { return world->actor(handle); };

    // The NPC controller.
    std::function<void()> stop;
    std::function<void()> resume;
    std::function<void(std::int32_t)> route_to;
    std::function<void()> reset_distance;
    std::function<void()> clear_event;
    std::function<std::optional<std::uint8_t>()> take_event;
    std::function<std::int32_t(std::int32_t)> move_to;
    std::function<std::optional<bool>(const CoopPoint&)> route_to_point;
    std::function<std::int32_t()> ai_mode;
    std::function<bool()> request_pending;
    std::function<void(std::int32_t)> travel_speed;
    std::function<void(bool)> hold_fire;
    std::function<bool()> reached;
    // With no controller the functions declared above stay empty and are copied as empty into the
    // hosts. Calling an empty std::function throws std::bad_function_call, so users must test the
    // slot or ask has_controller first.
    if (npc != nullptr) {
        // A path message {1, 6} still queued: the walk reached its end.
        reached = [npc] {
            // Both queues are searched, since the message may still be incoming or already in the
            // current batch. Nothing is removed, so the answer stays true for as long as the
            // message remains queued.
            for (const auto* queue : {&npc->incoming, &npc->current}) {
                for (const NpcAiController::QueuedMessage& q : *queue) {
                    if (q.message.category == 1 && q.message.type == 6) return true;
                }
            }
            return false;
        };
        // The stop is requested at priority 100 for 3600 seconds, long enough that it is in
        // practice ended by resume and not by its time running out.
        stop = [npc, actor] { npc->script_stop_movement(actor(), kPartnerHoldPriority, kPartnerHoldSeconds); };
        resume = [npc, actor] { npc->resume_movement(actor()); };
        route_to = [npc, actor](std::int32_t node) { npc->route_to_node(actor(), node); };
        reset_distance = [npc] { npc->reset_path_distance(); };
        clear_event = [npc] { npc->path_event_seen = 0; };
        // Reading consumes the event: the seen flag is cleared before the code is returned, so a
        // second call gives nothing until the flag is set again. Clearing the event drops an
        // unread one in the same way.
        take_event = [npc]() -> std::optional<std::uint8_t> {
            if (npc->path_event_seen == 0) return std::nullopt;
            npc->path_event_seen = 0;
            return npc->last_path_event;
        };
        // The controller's yes or no becomes 1 or 0, the integer form the hosts' move slots
        // expect.
        move_to = [npc](std::int32_t node) { return npc->script_move_to_node(node) ? 1 : 0; };
        route_to_point = [npc, actor](const CoopPoint& at) { return npc->route_to_point(actor(), at); };
        ai_mode = [npc] { return npc->component.mode; };
        request_pending = [npc] { return npc->component.mode_change_pending != 0; };
        hold_fire = [npc](bool on) { level_partner_hold_fire(npc->component, on); };
        travel_speed = [npc](std::int32_t speed) {
            set_script_travel_speed(npc->component, npc_travel_speed(speed));
        };
    }
    // Gives -1 both without a graph and when no node qualifies, so callers have to test for a
    // negative node before routing to it.
    const auto nearest = [graph, tolerance](const NpcVec4& at) -> std::int32_t {
        if (graph == nullptr) return -1;
        return coop_nearest_nav_node(*graph, {at[0], at[1], at[2], 1.0f}, tolerance, 0.0f).value_or(-1);
    };

    CoopPartnerJobsHost& j = h.jobs;
    j.resume_movement = resume;
    j.route_to_node = route_to;
    j.reset_path_distance = reset_distance;
    j.stop_movement = stop;
    j.clear_path_event = clear_event;
    j.nearest_nav_node = nearest;
    // Without a graph this slot is not assigned and keeps whatever the host held before.
    if (graph != nullptr) j.crawl_only_node = [graph](std::int32_t node) { return coop_crawl_only_node(*graph, node); };
    j.segment_blocked = in.segment_blocked;
    j.route_region = in.region;
    // The two names pick different fields of one record: status_word is word 1, the action mask,
    // and action_word is word 5, the top action.
    j.status_word = [actor] { return level_actor_status_word(actor(), 1); };
    j.action_word = [actor] { return level_actor_status_word(actor(), 5); };
    if (npc != nullptr) {
        // ResumeMovement leaves a finished path alone: the controller keeps
        // the resume until a new route starts.
        j.waits_for_route_start = [npc] { return npc->resume_waits_for_route_start != 0; };
        j.current_route_node = [npc] { return npc->component.path.current_node; };
        j.pending_route_node = [npc] { return npc->component.path.next_node; };
        j.route_flags = [npc] { return static_cast<std::uint32_t>(npc->component.path.flags); };
    }

    CoopPartnerLifeHost& l = h.life;
    l.activate_world_actor = [world, handle] { world->activate(handle); };
    l.root = [actor] { return actor_root(actor()); };
    l.position = [actor] { return actor_place(actor()); };
    l.life_state = [actor] { return static_cast<std::int32_t>(actor().life_state()); };
    l.status_word = [actor](int word) { return level_actor_status_word(actor(), word); };
    l.physical_mode = [actor] { return static_cast<std::int32_t>(actor().physical_state().mode); };
    l.enabled = [actor] { return actor().enabled(); };
    l.present = [actor] { return actor().present() != 0; };
    l.teleport = [actor](const CoopRotationRows& rows, const CoopPoint& at) {
        return teleport_actor(actor(), rows, at);
    };
    l.revive_at_checkpoint = [actor] { actor().port_revive(); };
    l.deactivate = [world, handle] { world->deactivate(handle, true); };
    l.activate = [world, handle] { world->activate(handle); };
    l.restore_health = [actor] { actor().restore_health(); };
    // This reads the player's actor, unlike the other life callbacks, which act on the partner's
    // handle.
    l.player_root = [world, player] { return actor_root(world->actor(player)); };
    l.earlier_partners = in.earlier_partners;
    l.has_controller = [npc] { return npc != nullptr; };
    // Set up for weapons once the combat session linked its inventory and
    // weapon database: before that its weapon calls cannot run.
    l.controller_ready = [npc] {
        // The null test must come first, since the link is read through the controller. Inventory
        // and weapon database are both required; one alone still counts as not ready.
        return npc != nullptr && npc->combat_link.inventory && npc->combat_link.weapon_database != nullptr;
    };
    l.stop_movement = stop;
    l.route_to_node = route_to;
    l.reset_path_distance = reset_distance;
    l.clear_path_event = clear_event;
    l.ai_mode = ai_mode;
    l.set_hold_fire = hold_fire;
    if (npc != nullptr) {
        // The code of the link the NPC walks now ("+114" in the lines).
        l.link_code = [npc] { return npc->component.link_action; };
        // This setter lives on the outer struct, not in the life host, because step() passes it on
        // separately and the box host copies it below.
        h.set_link_code = [npc](std::int32_t code) { npc->component.link_action = code; };
        l.resume_ai_targeting = [npc, actor] { npc->script_resume_ai_targeting(actor()); };
        l.add_weapon_loaded = [npc](std::int32_t item) { npc->port_add_weapon_loaded(item); };
        l.add_weapon = [npc](std::int32_t item) { npc->script_add_weapon(item); };
        l.draw_weapon = [npc](std::int32_t item) { npc->script_draw_weapon(item); };
        l.remove_weapon = [npc](std::int32_t item) { npc->script_remove_weapon(item); };
    }

    CoopPartnerOrderHost& o = h.orders;
    // Copies a slot filled in the life block above, so that block has to run first; otherwise an
    // empty or outdated function would be copied. The combat, move and box hosts rely on the same
    // order for their copies from the life host.
    o.resume_ai_targeting = l.resume_ai_targeting;
    o.set_travel_speed = travel_speed;
    o.clear_path_event = clear_event;
    o.move_to_node = move_to;
    o.set_hold_fire = hold_fire;
    o.stop_movement = stop;
    if (npc != nullptr) {
        o.set_target = [npc, actor](std::uint64_t target) { npc->script_set_target(actor(), target); };
    }

    CoopPartnerCombatHost& c = h.combat;
    c.ai_mode = ai_mode;
    c.stop_movement = stop;
    c.set_travel_speed = travel_speed;
    c.clear_path_event = clear_event;
    c.move_to_node = move_to;
    c.draw_weapon = l.draw_weapon;
    c.set_hold_fire = hold_fire;
    if (npc != nullptr) {
        c.perception_target = [npc] { return npc->perception.target; };
        c.held_shot_counter = [npc] { return npc->component.held_shot_counter; };
        c.requested_mode = [npc] { return npc->component.pending_mode; };
        c.mode_priority = [npc] { return npc->component.pending_mode_priority; };
        c.resume_ai_mode = [npc, actor] { npc->script_resume_ai_mode(actor()); };
        // Releasing the hold is the plain movement resume, the counterpart of the stop above. It
        // does not touch the fire permission.
        c.release_hold = resume;
        // The preference words +b0 (close), +b4 (far) and +b8 (switch distance).
        c.stored_preference = [npc] {
            const NpcAiComponent& a = npc->component;
            // The field order is close, far, switch distance, and the setter below writes the same
            // three fields back. The two must change together, or a stored preference would come
            // back with its weapons swapped.
            return PartnerWeaponPreference{a.stored_weapon, a.held_weapon, a.close_weapon_range};
        };
        c.store_preference = [npc](const PartnerWeaponPreference& p) {
            npc->component.stored_weapon = p.close;
            npc->component.held_weapon = p.far;
            npc->component.close_weapon_range = p.switch_distance;
        };
    }

    CoopPickupHost& k = h.pickups;
    k.set_travel_speed = travel_speed;
    k.clear_path_event = clear_event;
    // Pickups, follow driver and boxes share this one-shot reader. An event taken by one of them
    // is gone for the others, so whichever polls first gets it.
    k.take_path_event = take_event;
    k.destination_reached = reached;
    k.move_to_node = move_to;
    k.route_to_point = route_to_point;
    k.ai_mode = ai_mode;
    k.mode_request_pending = request_pending;

    CoopFollowDriverHost& f = h.follow;
    f.move_to_node = move_to;
    f.route_to_point = route_to_point;
    f.set_travel_speed = travel_speed;
    f.clear_path_event = clear_event;
    f.take_path_event = take_event;
    f.destination_reached = reached;
    f.ai_mode = ai_mode;
    f.mode_request_pending = request_pending;
    f.stop_movement = stop;
    if (npc != nullptr) {
        f.move_to_gobj = [npc](std::int32_t object) { return npc->script_move_to_gobj(object) ? 1 : 0; };
        f.mode_request = [npc] { return npc->component.pending_mode; };
        f.walk_goal = [npc]() -> std::optional<CoopPoint> {
            const NpcPathFollower& path = npc->component.path;
            // No goal is given when the path is finished, has no route, or has a route without a
            // valid point. The tests run in this order so that the route is not read through a
            // null pointer.
            if (path.finished() || !path.route || path.route->point_valid == 0) return std::nullopt;
            const NpcVec4& at = path.route->point;
            return CoopPoint{at[0], at[1], at[2], 1.0f};
        };
    }

    CoopPartnerMoveHost& m = h.moves;
    m.teleport = l.teleport;
    m.stop_movement = stop;
    m.reset_path_distance = reset_distance;
    m.route_to_node = route_to;
    m.clear_path_event = clear_event;
    // The handle must lie below the world's size as well: with 4 actors, handle 3 passes and 4
    // fails. This lets callers check before they use callbacks that look the actor up.
    m.has_actor_and_controller = [world, handle, npc] { return npc != nullptr && handle < world->size(); };
    m.last_clip_outside = in.last_clip_outside;
    m.segment_blocked = in.segment_blocked;
    m.place_hidden_from = in.place_hidden_from;
    m.region_at = in.region;
    if (npc != nullptr) {
        m.teleport_to_node = [npc, actor](std::int32_t node) { npc->script_teleport_to_node(actor(), node); };
    }

    // The co-op boxes' reach into the partner's controller and actor; the
    // session's slots (interact pairs, prompts, the rule tests) are bound by
    // the level, which owns what they read.
    CoopPartnerBoxHost& b = h.boxes;
    // Without a controller both link code slots are copied as they stand in h, since the block
    // that fills them is skipped.
    b.link_code = l.link_code;
    b.set_link_code = h.set_link_code;
    b.move_to_node = move_to;
    b.route_to_point = route_to_point;
    b.stop_movement = stop;
    b.set_travel_speed = travel_speed;
    b.clear_path_event = clear_event;
    b.take_path_event = take_event;
    b.destination_reached = reached;
    b.reset_path_distance = reset_distance;
    // Triggers go straight to the actor, so this slot is bound even when there is no controller.
    b.send_trigger = [actor](const HotboxTrigger& trigger) { actor().send_trigger(trigger); };
    b.teleport = l.teleport;
    b.segment_blocked = in.segment_blocked;
    if (npc != nullptr) {
        // The follower half of a buddy climb arms the controller's climb
        // latch, so that the AI's own hang event (6) is held while the
        // partner hangs; the hang release lets the held event through.
        b.set_buddy_follower = [npc](bool on) { npc->climb_latch_armed = on ? 1 : 0; };
        // Reads the fired latch, which is separate from the armed one set above: arming alone does
        // not count as hanging.
        b.hanging = [npc] { return npc->climb_latch_fired != 0; };
        b.release_hang = [npc] { npc->flush_climb_event(); };
        b.post_ai_event = [npc, actor](std::int32_t event) { npc->post_ai_event(actor(), event); };
    }
}

}  // namespace tovik::play
