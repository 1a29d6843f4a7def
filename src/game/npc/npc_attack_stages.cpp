/*
 * Drives an NPC's weapon during an attack: it answers AI messages, aims, decides whether a shot
 * may go off and raises or lowers the weapon. Results leave as calls on the NpcAttackHost
 * callbacks or as NpcAiSend records. The burst fields of NpcAiComponent link the steps:
 * firing_gate refills and tests them, count_burst takes shots off and sets the cooldown, and a
 * forced burst takes precedence over the normal one. The look slot in NpcAiSystem holds the shots
 * fired since the last notice, which the gate reads too, so a slot must be assigned before shots
 * are counted.
 */
#include "npc_attack_stages.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "npc_ai_component.h"
#include "npc_ai_dispatch.h"
#include "npc_ai_host.h"
#include "npc_ai_system.h"
#include "npc_conversions.h"
#include "npc_cover.h"
#include "npc_mode_support.h"
#include "npc_path_math.h"
#include "npc_perception.h"
#include "npc_route_manager.h"
#include "npc_sub_hosts.h"

namespace tovik {
namespace {

// A bad index throws instead of falling back to a slot, since a shared default would mix the shot
// counts of several NPCs.
NpcLookSlot& look_slot_of(const NpcAiComponent& c, NpcAiSystem& system) {
    if (c.look_slot < 0 || c.look_slot >= static_cast<std::int32_t>(system.look_slots.size())) {
        throw std::runtime_error("NPC AI: the look slot +1b8 is read before Activate assigned one");
    }
    return system.look_slots[static_cast<std::size_t>(c.look_slot)];
}

// Counts each shot but limits how often the console hears of it. With a notice at frame 100, shots
// at 120 and 190 are only counted; one at 191 is 91 frames later and sends a notice with
// notice_value2 = 3.
void notice_shot(NpcAiComponent& c, NpcAiSystem& system, std::uint64_t object, NpcAiHost& host,
                 NpcAttackHost& attack) {
    NpcLookSlot& slot = look_slot_of(c, system);
    slot.shots_since_notice += 1;
    // The difference is taken in 64 bits so that it can't overflow, and its absolute value lets
    // notices resume when the frame count has jumped far back.
    if (std::abs(static_cast<std::int64_t>(system.frame_count) - slot.notice_frame) <= 90) return;
    if (!host.send) throw std::runtime_error("NPC AI host: send");
    NpcAiSend s;
    s.kind = 3;
    s.notice_type = kAiWeaponFiredMsg;
    s.notice_object = object;
    s.notice_value = attack_member(
        attack.slot_item, "slot_item")(attack_member(attack.inventory_84, "inventory_84")());
    s.notice_value2 = slot.shots_since_notice;
    s.notice_flag = attack_member(attack.held_class, "held_class")() == 1 ? 1 : 0;
    host.send(s);
    // Count and frame are reset only after a notice went out, so shots held back by the window are
    // carried into the next one.
    slot.shots_since_notice = 0;
    slot.notice_frame = system.frame_count;
}

// Books one shot. burst_fired holds the shots left in the burst, not those fired. Forced shots are
// taken from their own counter and leave the normal burst as it was.
void count_burst(NpcAiComponent& c, NpcAttackHost& attack) {
    if (c.forced_fire_pending <= 0) {
        c.burst_fired -= 1;
        // The pause starts only on the shot that empties the burst; further shots push the count
        // below 0 without restarting it. The seed's low four bits give 0.8 to 1.4: a value of 5
        // gives (0.2 + 0.05) * 4 = 1.0.
        if (c.burst_fired == 0) {
            c.burst_pause = (0.2f + 0.01f * static_cast<float>(attack.seed & 15u)) * 4.0f;
        }
        c.shot_cooldown = c.reaction_delay;
        return;
    }
    c.forced_fire_pending -= 1;
    c.shot_cooldown = static_cast<float>(c.forced_fire_interval);
    // The last forced shot brings back the weapon put aside by force_weapon_fire. Clearing
    // saved_weapon keeps the selection from being repeated; -1 means there is nothing to bring
    // back.
    if (c.forced_fire_pending == 0 && c.saved_weapon >= 0) {
        attack_member(attack.select_item, "select_item")(c.saved_weapon);
        c.saved_weapon = -1;
    }
}

void send_point_action(NpcAiHost& host, std::int32_t number, std::uint8_t argument,
                       const NpcVec4f& point) {
    NpcAiSend s = action_record(number, argument);
    s.action_point = point;
    send_record(host, s);
}

float threshold_of(const NpcAiComponent& c, const NpcAiSystem& system) {
    // Any negative threshold means "use the level's default"; 0 is a real value and is kept.
    return c.firing_threshold < 0.0f ? system.default_firing_threshold : c.firing_threshold;
}

// The callback is called unchecked, so callers must first make sure that host.life_state is set.
bool npc_attack_stages_dying_or_dead(NpcAiHost& host) {
    const std::uint8_t life = host.life_state();
    return life == 2 || life == 3;
}

}  // namespace

bool weapon_switch_due(const NpcAiComponent& c, NpcAiHost& host) {
    // Written as a negated comparison so that a NaN range is refused along with zero and negative
    // ones. The stored_weapon test also matters below: current_item gives -1 for an empty hand,
    // which would otherwise match an unset stored weapon.
    if (!(c.close_weapon_range > 0.0f) || (c.perception_flags & 0x10) == 0 || c.stored_weapon < 0)
        return false;
    require_sense(host);
    const NpcMatrix m = host_world_matrix(host);
    const float d = distance3({m[12], m[13], m[14], m[15]}, host.perception->last_known_position);
    if (current_item(attack_of(host)) == c.stored_weapon) return c.close_weapon_range < d + 10.0f;
    return d < c.close_weapon_range;
}

// Weighs aim quality times aggressiveness against the target's threat, less 1 when a reload or
// weapon switch is due. With an aim block of {0.5, 0.2}, a is 1.6; aggressiveness 0.5 and threat
// 0.1 give 0.8 - 0.2 = 0.6, so 4. A due reload makes that -0.4, so 2. Without a target only the
// penalty counts: 3, or 2 when it applies.
std::int32_t attack_decision(NpcAiComponent& c, NpcAiHost& host) {
    NpcAttackHost& attack = attack_of(host);
    require_sense(host);
    float a = 0.0f;
    float b = 0.0f;
    const std::uint64_t target = resolved_target(host);
    if (target != 0) {
        const std::array<float, 2> block = attack_member(attack.aim_block, "aim_block")();
        a = block[0] * block[1] * 15.0f + 0.1f;
        b = host.perception->threat_score(target) + 0.1f;
    }
    const float g = reload_needed(c, attack) || weapon_switch_due(c, host) ? 1.0f : 0.0f;
    const float h = a * c.aggressiveness - b - g;
    if (h < -0.2f) return 2;
    if (h > 0.45f) return 4;
    return 3;
}

// Handles path events (category 1) and AI notices (category 0). Path events return false even when
// they were acted on, as does notice type 8; true is returned only for the notice types that set
// up or advance the mode.
bool attack_mode(NpcAiComponent& c, const NpcAiMessage& m, NpcAiHost& host) {
    require_sense(host);
    NpcPerception& perception = *host.perception;
    if (m.category == 1) {
        if (m.type == 2) {
            if (c.requesting_mode == 4 && c.follow_up_mode != 4)
                request_mode(c, c.follow_up_mode, 0);
        } else if (m.type == 5) {
            // Stops the approach once a seen target's last known position is within 30 units; the
            // squared distance is compared with 900, which saves a square root.
            if (target_seen(c) && moving(c) &&
                npc_distance3_squared(own_position(host), perception.last_known_position) <
                    900.0f) {
                npc_move_request(c, 0, 20, host);
            }
        } else if (m.type == 7 && m.value == 10) {
            // next_node is negative when there is no next node, so it is tested before it indexes
            // the node graph.
            if (c.path.next_node >= 0 &&
                perception.last_known_region == host_node_graph(host).node(c.path.next_node).region)
                set_weapon_ready(c, 2, 20);
        }
        return false;
    }
    if (m.category != 0) return false;
    switch (m.type) {
        case 0:
            // With a last known position the first countdown is 1; without one it is set to -1.
            c.notice_countdown = (c.perception_flags & kNpcLastKnownSet) != 0 ? 1 : -1;
            c.mode_stage = 0;
            set_weapon_ready(c, 2, 20);
            c.firing_node = -1;
            c.cover_node = -1;
            return true;
        case 2:
            // All three bits of 0x0D must be set, not just one of them.
            if ((c.perception_flags & 0x0D) == 0x0D && moving(c) &&
                distance3(own_position(host), perception.last_known_position) <= 30.0f &&
                perception.last_known_region == c.path.region) {
                npc_move_request(c, 0, 20, host);
            }
            return true;
        case 3: {
            NpcAttackHost& attack = attack_of(host);
            const float d = distance3(own_position(host), perception.last_known_position);
            const std::int32_t region = perception.last_known_region;
            bool pursue = false;
            bool done = false;
            // A target in sight is chased only from a standstill and beyond 40 units. In the NPC's
            // own path region it must also have controller kind 1; in another allowed region any
            // kind will do.
            if (target_seen(c)) {
                if (moving(c) || d <= 40.0f) {
                    done = true;
                } else if (!attack_region_allowed(c, region)) {
                    fallback_search(c, host);
                    done = true;
                } else if (region == c.path.region) {
                    const std::uint64_t target = resolved_target(host);
                    if (target == 0) {
                        throw std::runtime_error(
                            "NPC AI: Attack reads the controller +58 of a target that no longer "
                            "resolves");
                    }
                    pursue = perception_view(*host.sense, target).controller_kind == 1;
                } else {
                    pursue = true;
                }
            } else {
                // Out of sight is the time to reload, so the action goes out before the pursuit is
                // decided, whether or not the NPC is moving.
                if (reload_needed(c, attack)) send_record(host, action_record(60, 0));
                pursue = !moving(c);
            }
            if (!done && pursue) {
                c.search_kind = 4;
                // The branch for an unseen target arrives here with its region unchecked, so the
                // test is needed although the other branch has made it already.
                if (!attack_region_allowed(c, region)) {
                    fallback_search(c, host);
                } else if (c.grounded != 0 && region >= 0 &&
                           !attack_member(attack.route_head_pending, "route_head_pending")()) {
                    attack_member(attack.route_to_point, "route_to_point")(
                        perception.last_known_position, region);
                }
            }
            // The countdown and stage advance even when no pursuit was started. Seeing the target
            // at notice type 4 sets the stage back to 0.
            c.notice_countdown = 40;
            c.mode_stage += 1;
            return true;
        }
        case 4:
            c.notice_countdown = 1;
            if (target_seen(c)) c.mode_stage = 0;
            return true;
        case 7:
            c.notice_countdown = 1;
            return true;
        case 8:
            if (attack_decision(c, host) == 2) {
                cover_search_from(c, host, 4);
            }
            return false;
        default:
            return false;
    }
}

// Calls the aim callback every time, passing object 0 when the target is unseen, unresolved or not
// live, or when the host's life state is 2 or 3.
void aim_step(NpcAiComponent& c, NpcAiHost& host) {
    NpcAttackHost& attack = attack_of(host);
    require_sense(host);
    if (!host.life_state) throw std::runtime_error("NPC AI host: mode_320c / life_state");
    std::uint64_t aim_at = 0;
    if (target_seen(c)) {
        const std::uint64_t target = resolved_target(host);
        if (target != 0 && perception_view(*host.sense, target).live() &&
            !npc_attack_stages_dying_or_dead(host))
            aim_at = target;
    }
    attack_member(attack.aim, "aim")(aim_at, current_item(attack), c.request_value);
}

// Works in three steps: refill the burst, decide whether a shot is allowed, then fire and run the
// timers. A forced burst skips the permission, sight and aim tests but still waits for can_attack,
// the cooldown and the burst latch.
void firing_gate(NpcAiComponent& c, NpcAiSystem& system, float frame_time, NpcAiHost& host) {
    NpcAttackHost& attack = attack_of(host);
    require_sense(host);
    if (!host.mode_320c || !host.life_state)
        throw std::runtime_error("NPC AI host: mode_320c / life_state");
    const std::uint32_t mode_320c = host.mode_320c();
    // Refilled before the tests below, so the first call after the pause can already fire.
    if (c.burst_fired < 1 && c.burst_pause <= 0.0f && mode_320c != 26)
        c.burst_fired = c.burst_count;

    bool may_fire = true;
    if (c.forced_fire_pending <= 0) {
        if (c.fire_permission == 0 || c.burst_fired < 1 || npc_attack_stages_dying_or_dead(host)) {
            may_fire = false;
        } else if (c.fire_permission != 2) {
            const NpcLookSlot& slot = look_slot_of(c, system);
            if (slot.shots_since_notice > 0 && mode_320c == 26 &&
                attack_member(attack.full_auto, "full_auto")()) {
                // a running full-auto burst goes on
            } else if (c.looks[1].active != 0) {
                may_fire = false;
            } else {
                const float threshold = threshold_of(c, system);
                const std::uint64_t target = resolved_target(host);
                // An unseen target may still be fired at when the threshold is below 0.01 and the
                // target resolves.
                if (!target_seen(c) && !(threshold < 0.01f && target != 0)) {
                    may_fire = false;
                } else if (attack_member(attack.held_class, "held_class")() != 1) {
                    // Targets of a controller kind other than 1 need only half the aim quality.
                    // With threshold 0.6 and aim quality 0.4, a kind 1 target is held back (0.6 >
                    // 0.4) and another is fired at (0.3 < 0.4). Held class 1 skips this test.
                    float g = threshold;
                    if (target != 0 && perception_view(*host.sense, target).controller_kind != 1)
                        g = g * 0.5f;
                    if (g > attack_member(attack.aim_block, "aim_block")()[0]) may_fire = false;
                }
            }
        }
    }

    const bool can_attack = attack_member(attack.can_attack, "can_attack")();
    const bool cooled = can_attack && c.shot_cooldown <= 0.0f;
    // Counts the calls in which a shot was ready but fire permission 0 held it back.
    if (!may_fire && cooled && c.forced_fire_pending <= 0 && c.fire_permission == 0 &&
        c.burst_fired >= 1)
        ++c.held_shot_counter;
    // The latch is optional: when no callback is set, nothing blocks the shot.
    if (may_fire && cooled && !(attack.burst_latch && attack.burst_latch())) {
        if (attack_member(attack.held_class, "held_class")() == 1) {
            if (!attack_member(attack.byte_33e4, "byte_33e4")()) {
                std::uint64_t object =
                    host.perception->resolve(*host.sense, c.aim_object, c.aim_object_id);
                // The explicit aim object comes first and the target is the fallback; if neither
                // resolves, nothing is thrown.
                if (object == 0) object = resolved_target(host);
                if (object != 0) {
                    NpcVec4f p = attack_member(attack.position_f4, "position_f4")(object);
                    if ((c.ai_flags & 0x10) != 0) {
                        const NpcMatrix m = host_world_matrix(host);
                        // Shortens the throw to 80 percent of the way: from x = 10 to an object at
                        // x = 20 the point becomes 18.
                        for (int i = 0; i < 3; ++i) p[i] = m[12 + i] + 0.8f * (p[i] - m[12 + i]);
                    }
                    // The first draw goes to y and the second to x, so swapping the calls changes
                    // the points made from the same random sequence. With a spread of 4, a draw of
                    // 1073741824 adds 4 * 0.5 = 2.
                    const std::uint32_t r1 = attack_member(attack.random, "random")();
                    const std::uint32_t r2 = attack_member(attack.random, "random")();
                    p[0] += c.throw_spread * static_cast<float>(r2) / 2147483648.0f;
                    p[1] += c.throw_spread * static_cast<float>(r1) / 2147483648.0f;
                    NpcAiSend s = action_record(59, 11);
                    s.notice_a = -1;
                    s.notice_b = c.request_value;
                    s.action_point = p;
                    // Turns degrees into radians for the record: 45 becomes about 0.785.
                    s.heading = c.throw_pitch * 0.017453292f;
                    send_record(host, s);
                }
            }
        } else if (attack_member(attack.ready, "ready")()) {
            const std::optional<std::array<std::uint8_t, 2>> secondary =
                attack_member(attack.secondary, "secondary")();
            // Both secondary states must be in the table. The shot is then sent as an action and
            // nothing is counted here, unlike the direct discharge below, which books its shots at
            // once.
            if (secondary && system.secondary_state_entry &&
                system.secondary_state_entry((*secondary)[0]) &&
                system.secondary_state_entry((*secondary)[1])) {
                const std::uint64_t target = resolved_target(host);
                NpcAiSend s = action_record(59, 11);
                s.notice_a = target != 0 ? host.perception->target_id : -1;
                s.notice_b = c.request_value;
                send_record(host, s);
            } else {
                count_shots(c, system, attack.discharge(), host);
            }
        }
    }
    // The timers run after the firing test, so a cooldown that reaches 0 here allows a shot only
    // on the next call, and a cooldown set by this call's shot already loses one frame. Both stand
    // still while can_attack is false.
    if (can_attack) {
        if (c.shot_cooldown > 0.0f) c.shot_cooldown -= frame_time;
        if (c.burst_pause > 0.0f) c.burst_pause -= frame_time;
    }
}

// Picks one of three outcomes in order: point at look entry 1's object, raise the weapon towards
// the target or a substitute point, or lower it. weapon_ready 0 rules out raising, but not the
// look.
void weapon_posture_step(NpcAiComponent& c, NpcAiSystem& system, NpcAiHost& host) {
    NpcAttackHost& attack = attack_of(host);
    require_sense(host);
    bool raise = true;
    if (c.weapon_ready != 0) {
        const bool moving = c.move_state == 1;
        const bool link_pose =
            c.link_action == 3 || c.link_action == 4 || c.link_action == 9 || c.link_action == 11;
        // Slot 6 is the empty hand, for which current_item returns -1, so there is nothing to
        // raise.
        if (attack_member(attack.inventory_84, "inventory_84")() == 6) {
            raise = false;
        } else if (moving && link_pose) {
            raise = false;
        } else if (c.forced_fire_pending > 0 || c.weapon_ready != 1) {
            raise = true;
        } else if ((c.perception_flags & 0x0C) == 0) {
            raise = false;
        } else {
            const std::uint64_t target = resolved_target(host);
            const NpcAwarenessEntry* entry =
                target != 0 ? host.perception->live_entry(target) : nullptr;
            // At weapon_ready 1 the weapon comes up only for a reason: a target in sight, both
            // bits of 0x0A set, a near-zero threshold, or an awareness entry younger than 5.
            raise = target_seen(c) || (c.perception_flags & 0x0A) == 0x0A ||
                    threshold_of(c, system) < 0.01f || (entry != nullptr && entry->age < 5.0f);
        }
    }
    if (c.looks[1].active != 0) {
        const std::uint64_t object =
            host.perception->resolve(*host.sense, c.looks[1].object, c.looks[1].object_id);
        if (object == 0) {
            throw std::runtime_error(
                "NPC AI: 00150ca0 reads the eye +c0 of look entry 1's object, which no longer "
                "resolves");
        }
        NpcVec4f p = attack_member(attack.eye_c0, "eye_c0")(object, -1);
        if (perception_view(*host.sense, object).is_node != 0) p[2] += 4.5f;
        send_point_action(host, 57, 4, p);
        send_record(host, action_record(63, 0));
        return;
    }
    if (raise && c.weapon_ready != 0) {
        const std::uint64_t target = resolved_target(host);
        if (target_seen(c) && target != 0) {
            send_point_action(host, 57, 4,
                              attack_member(attack.eye_c0, "eye_c0")(target, c.request_value));
            NpcAiSend s = action_record(62, 5);
            s.notice_a = host.perception->target_id;
            send_record(host, s);
            return;
        }
        const NpcMatrix m = host_world_matrix(host);
        const NpcVec4f own{m[12], m[13], m[14], m[15]};
        NpcVec4f p;
        if ((c.perception_flags & 0x10) != 0) {
            p = host.perception->last_known_position;
            // A point closer than 3 units gives a poor direction, so it is pushed 20 units along
            // row 1 of the NPC's rotation.
            if (distance3(p, own) < 3.0f) {
                for (int i = 0; i < 3; ++i) p[i] += 20.0f * m[4 + i];
            } else if (target != 0) {
                const NpcSenseObject view = perception_view(*host.sense, target);
                if (view.is_actor != 0 || view.is_node != 0) p[2] += 4.5f;
            }
        } else {
            // With no last known position the aim point is made up: 20 units along row 1 of the
            // rotation and 4.5 above the NPC's own position.
            p = own;
            for (int i = 0; i < 3; ++i) p[i] += 20.0f * m[4 + i];
            p[2] += 4.5f;
        }
        send_point_action(host, 57, 4, p);
        send_record(host, action_record(63, 0));
        return;
    }
    send_record(host, action_record(58, 0));
    send_record(host, action_record(63, 0));
}

// The empty hand is answered before slot_item is asked, so that callback never gets slot 6 from
// here.
std::int32_t current_item(const NpcAttackHost& attack) {
    const std::uint8_t slot = attack_member(attack.inventory_84, "inventory_84")();
    if (slot == 6) return -1;
    return attack_member(attack.slot_item, "slot_item")(slot);
}

// A clip that can't cover a whole burst counts as needing a reload: with burst_count 3, two rounds
// return true and three return false.
bool reload_needed(const NpcAiComponent& c, const NpcAttackHost& attack) {
    if (attack_member(attack.reloading_a0, "reloading_a0")()) return true;
    return attack_member(attack.clip, "clip")() < c.burst_count;
}

void count_shots(NpcAiComponent& c, NpcAiSystem& system,
                 const std::vector<NpcFireNoticeCall>& shots, NpcAiHost& host) {
    NpcAttackHost& attack = attack_of(host);
    for (const NpcFireNoticeCall& shot : shots) {
        // A shot with its flag set is left out of the notice count but still uses up the burst and
        // sets the cooldown. count_reported_shot treats shots from the network the same way.
        if (shot.flag == 0) notice_shot(c, system, shot.object, host, attack);
        count_burst(c, attack);
    }
}

void count_reported_shot(NpcAiComponent& c, NpcAiSystem& system, std::uint64_t object,
                         bool from_network, NpcAiHost& host) {
    NpcAttackHost& attack = attack_of(host);
    if (!from_network) notice_shot(c, system, object, host, attack);
    count_burst(c, attack);
}

void force_weapon_fire(NpcAiComponent& c, std::int32_t shots, std::int32_t item, float interval,
                       NpcAiHost& host) {
    NpcAttackHost& attack = attack_of(host);
    // Must come before saved_weapon is set below, because set_forced_burst clears it. A negative
    // item keeps the weapon in hand.
    set_forced_burst(c, shots, interval);
    const std::int32_t held = current_item(attack);
    if (item >= 0 && item != held) {
        // The burst is fired with the item; the weapon in hand comes back after.
        c.saved_weapon = held;
        attack_member(attack.select_item, "select_item")(item);
    }
}

// A burst of the weapon in hand. An interval of exactly 0.0 means "as fast as
// the NPC reacts", so the record's reaction delay spaces the shots.
void set_forced_burst(NpcAiComponent& c, std::int32_t shots, float interval) {
    c.forced_fire_interval = npc_float_to_int(interval == 0.0f ? c.reaction_delay : interval);
    c.saved_weapon = -1;
    c.forced_fire_pending = shots;
}

}  // namespace tovik
