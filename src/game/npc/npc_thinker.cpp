/*
 * Runs one AI frame for an NPC: timers and pending mode changes first, then locomotion and aiming,
 * then a branch for the dying or dead and one for the living. Perception and the stuck watch run
 * only for the thinker, which is shared through the system and chosen by the largest think_time.
 * That time grows at the end of each frame and is cleared after a turn, so turns pass around. The
 * stuck watch measures progress toward the path target and, when there is none for too long, moves
 * the NPC to its next node by an immediate message.
 */
#include "npc_thinker.h"

#include <cmath>
#include <stdexcept>

#include "console_float.h"
#include "host_slot.h"
#include "npc_ai_dispatch.h"
#include "npc_ai_host.h"
#include "npc_ai_system.h"
#include "npc_attack_stages.h"
#include "npc_search.h"
#include "npc_host_services.h"
#include "npc_locomotion.h"
#include "npc_vector_math.h"

namespace tovik {
namespace {

// The first NPC to run in a think group makes the choice and the others return at once. The
// comparison is strict, so a tie goes to the earlier entry: times of 0.2, 0.5 and 0.5 choose the
// second. If no entry qualifies, the previous thinker stays set.
void choose_thinker(NpcAiSystem& system) {
    if (system.thinker_chosen != 0 && system.thinker_frame == system.think_group_index) return;
    // Starting below zero lets a candidate whose think_time is exactly 0 win.
    float best = -1.0f;
    for (const NpcThinkListEntry& entry : system.think_list) {
        if (!host_slot(entry.eligible, "NpcThinkListEntry", "eligible")()) continue;
        const std::uint8_t life = host_slot(entry.life_state, "NpcThinkListEntry", "life_state")();
        if (life == 2 || life == 3) {
            if (!entry.dying_check) {
                throw std::runtime_error("NPC AI: a dying or dead thinker needs 00157a40 (+164)");
            }
            if (!entry.dying_check()) continue;
        }
        if (entry.thinker_candidate == 1 && entry.component->think_time > best) {
            system.thinker = entry.component;
            best = entry.component->think_time;
        }
    }
    system.thinker_frame = system.think_group_index;
    system.thinker_chosen = 1;
}

// Movement restarts only from move_state 0; in another state just the priority is cleared, so a
// body already moving gets no new posture request.
void resume_body(NpcAiComponent& c, NpcAiHost& host) {
    c.move_priority = 0;
    if (c.move_state == 0) {
        c.move_state = 2;
        if ((host_slot(host.posture_flags, "NpcAiHost", "posture_flags")() & 0x08) != 0) {
            npc_posture_request(c, 9, 0, 0.0f, host);
        }
        c.reset_stuck_watch();
    }
}

}  // namespace

std::array<float, 4> cross3_flushed(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    auto term = [](float p, float q, float r, float s) {
        return sub_flush_denormal(mul_flush_denormal(p, q), mul_flush_denormal(r, s));
    };
    return {term(a[1], b[2], a[2], b[1]), term(a[2], b[0], a[0], b[2]),
            term(a[0], b[1], a[1], b[0]), 0.0f};
}

NpcThinkResult npc_think(NpcAiComponent& c, float dt, NpcAiSystem& system, NpcAiHost& host) {
    NpcThinkResult result;
    npc_think(c, dt, system, host, result);
    return result;
}

// The order matters: think_time must stay intact until perception and the stuck watch have read
// it, and the mode's own update comes after both.
void npc_think(NpcAiComponent& c, float dt, NpcAiSystem& system, NpcAiHost& host,
               NpcThinkResult& result) {
    result.was_thinker = 0;
    result.notes.clear();
    choose_thinker(system);
    result.was_thinker = system.thinker == &c ? 1 : 0;
    if (c.pause_timer > 0.0f) {
        c.pause_timer = sub_flush_denormal(c.pause_timer, dt);
        // A pause of 0.1 with dt 0.25 reaches -0.15, so the body resumes and the timer is set back
        // to 0. With a finished path the timer just runs out and the body is left alone.
        if (c.pause_timer <= 0.0f && !c.path.finished()) {
            resume_body(c, host);
            c.pause_timer = 0.0f;
        }
    }
    mode_notices(c, dt, host);
    if (c.posture_timer > 0.0f) {
        c.posture_timer = sub_flush_denormal(c.posture_timer, dt);
        // The request goes out once, on the frame that takes the timer to zero or below, because
        // the outer test fails from then on.
        if (c.posture_timer <= 0.0f && (c.posture_bits & 0x8) != 0)
            npc_posture_request(c, 11, 100, 0.0f, host);
    }
    run_npc_locomotion(c, host);
    // The attack stages need all three services; with one absent, the whole group is skipped and
    // noted.
    const bool attack =
        host.attack != nullptr && host.perception != nullptr && host.sense != nullptr;
    if (attack) {
        aim_step(c, host);
    } else {
        result.notes.emplace_back("0022f5b0 aim/weapon update (component +60)");
    }
    const std::uint8_t life = host_slot(host.life_state, "NpcAiHost", "life_state")();
    if (life == 2 || life == 3) {
        if (!host.dead_removal_allowed)
            throw std::runtime_error("NPC AI host: dead_removal_allowed");
        if (host.dead_removal_allowed()) {
            if (!host.remove_dead_actor) throw std::runtime_error("NPC AI host: remove_dead_actor");
            // The component is still written after this call, so the callback must leave it alive
            // until the frame ends.
            host.remove_dead_actor();
        } else if (attack) {
            // A dead NPC still passes the firing gate so that forced shots can be fired; without
            // the attack host, pending ones raise an error.
            firing_gate(c, system, dt, host);
        } else if (c.forced_fire_pending > 0) {
            throw std::runtime_error(
                "NPC AI: the firing gate 00150340 with ForceWeaponFire pending (the death burst) "
                "needs "
                "the attack host (NpcAiHost::attack)");
        } else {
            result.notes.emplace_back("00150340 firing");
        }
        // Without this reset a dead thinker would keep the largest time and hold the turn from the
        // others.
        if (result.was_thinker) c.think_time = 0.0f;
    } else {
        if (result.was_thinker) {
            if (host.perception != nullptr) {
                require_perception(host);
                std::vector<NpcPerceptionNotice> notices;
                // think_time is the time since this NPC's last turn, not dt: three NPCs taking
                // turns at 1/30 second each pass in about 0.1.
                host.perception->update(c, *host.sense, c.think_time, notices);
                send_perception_notices(notices, host);
                snap_burst_check(c, host);
            } else {
                result.notes.emplace_back("0016b580 perception update (think frame)");
            }
            if (host.perception == nullptr && (c.perception_flags & 0x08) != 0) {
                throw std::runtime_error(
                    "NPC AI: the think-frame snap-burst check without the perception "
                    "(NpcAiHost::perception)");
            }
            stuck_watch(c, host);
        }
        if (attack) {
            look_at_selection(c, dt, host);
            weapon_posture_step(c, system, host);
            firing_gate(c, system, dt, host);
        } else {
            result.notes.emplace_back("0014e0c0 look-at selection");
            result.notes.emplace_back("00150ca0 weapon posture (actor actions 0x3a, 0x3f)");
            result.notes.emplace_back("00150340 firing");
        }
        // This counts frames, not seconds: a value of 3 sends the message on the third living
        // frame.
        if (c.notice_countdown > 0) {
            c.notice_countdown -= 1;
            if (c.notice_countdown == 0) send_self_message(host, 0, 3);
        }
        npc_mode_dispatch(c, NpcAiMessage{0, 2, -1}, host);
        if (result.was_thinker) {
            if (c.hotbox_occupied != 0) {
                throw std::runtime_error("NPC AI: the hotbox occupancy check (+1b4) is not native");
            }
            c.think_time = 0.0f;
        }
    }
    // Added after the reset, so a thinker leaves its turn with dt rather than 0, and the dead
    // accumulate time too.
    c.think_time = add_flush_denormal(c.think_time, dt);
    if (c.cooldown > 0.0f) c.cooldown = sub_flush_denormal(c.cooldown, dt);
}

// Both timers here are in seconds, and a negative notice_timer means that no notice is due. A
// timer of exactly 0 is still running and fires on the next call with a positive dt.
void mode_notices(NpcAiComponent& c, float dt, NpcAiHost& host) {
    if (c.mode_change_pending != 0) {
        // Cleared before the handlers run, so a change that one of them requests stays pending for
        // the next frame.
        c.mode_change_pending = 0;
        // The handlers run with the host's notice fields overridden. The old values return on a
        // normal exit and on an exception alike, so an outer user of these fields finds them
        // unchanged.
        const float saved_time = host.mode_notice_time;
        const std::uint8_t saved_set = host.mode_notice_set;
        host.mode_notice_time = dt;
        host.mode_notice_set = 1;
        try {
            for (const std::uint8_t type : {std::uint8_t{1}, std::uint8_t{0}}) {
                send_self_message(host, 0, type, true);
                npc_host_message(c, NpcAiMessage{0, type, -1}, host);
            }
        } catch (...) {
            host.mode_notice_time = saved_time;
            host.mode_notice_set = saved_set;
            throw;
        }
        host.mode_notice_time = saved_time;
        host.mode_notice_set = saved_set;
    }
    if (c.notice_timer >= 0.0f) {
        c.notice_timer = sub_flush_denormal(c.notice_timer, dt);
        if (c.notice_timer < 0.0f) send_notice(host, kTimeElapsedMsg);
    }
}

// Ends a pause early with the same steps as its expiry in npc_think; on a finished path the pause
// timer is left running.
void resume_movement(NpcAiComponent& c, NpcAiHost& host) {
    if (c.path.finished()) return;
    resume_body(c, host);
    c.pause_timer = 0.0f;
}

// Time counts up only while an NPC that should be moving gets no closer to its target; each
// exemption restarts the watch.
void stuck_watch(NpcAiComponent& c, NpcAiHost& host) {
    // The negated comparison also resets the watch when the speed scale is not a number.
    if (c.grounded != 0 && (!host_slot(host.on_ground, "NpcAiHost", "on_ground")() ||
                            !(host_slot(host.speed_scale, "NpcAiHost", "speed_scale")() >= 0.5f))) {
        c.reset_stuck_watch();
        return;
    }
    if (c.move_state != 1 || !(c.travel_speed > 0.0001f) ||
        host_slot(host.stuck_exempt, "NpcAiHost", "stuck_exempt")() != 0) {
        c.reset_stuck_watch();
        return;
    }
    const std::uint32_t mode = host_slot(host.mode_320c, "NpcAiHost", "mode_320c")();
    if (mode == 26 || mode == 16) {
        c.reset_stuck_watch();
        return;
    }
    const std::array<float, 3> target{c.path.target[0], c.path.target[1], c.path.target[2]};
    // A farther new target could never beat the old best distance, so without this restart a
    // walking NPC would be taken for stuck.
    if (target != c.stuck_target || c.path.next_node != c.stuck_node) {
        c.stuck_target = target;
        c.stuck_node = c.path.next_node;
        c.reset_stuck_watch();
    }
    const NpcVec4& dir = c.path.direction;
    const float ax = std::fabs(dir[0]);
    const float ay = std::fabs(dir[1]);
    const float az = std::fabs(dir[2]);
    // Progress is measured on the dominant axis of travel only. Ties go to the later axis: (0.5,
    // 0.5, 0.1) selects y, and a zero direction selects z.
    const std::size_t axis = (ax > ay && ax > az) ? 0 : (ay >= ax && ay > az) ? 1 : 2;
    const NpcMatrix m = host_slot(host.world_matrix, "NpcAiHost", "world_matrix")();
    const float d = std::fabs(sub_flush_denormal(c.path.target[axis], m[12 + axis]));
    if (d < c.stuck_best) {
        c.stuck_best = d;
        c.stuck_time = 0.0f;
        return;
    }
    // The time is tested before it is increased. With turns 0.5 apart, the fifth turn without
    // progress sees 2.0 and passes, and the sixth sees 2.5 and relocates.
    if (c.stuck_time > 2.0f && c.path.next_node >= 0) relocate_stuck_npc(c, host);
    c.stuck_time = add_flush_denormal(c.stuck_time, c.think_time);
}

void relocate_stuck_npc(NpcAiComponent& c, NpcAiHost& host) {
    const NpcNodeGraph& graph = host_node_graph(host);
    const std::int32_t n = c.path.next_node;
    graph.node(n);
    c.path.set_node(graph, n);
    // Dropping the vertical part keeps the NPC upright on a slope. The direction is read after
    // set_node, so it is the one the path now holds.
    const std::array<float, 4> d{c.path.direction[0], c.path.direction[1], 0.0f, 0.0f};
    // The cross product with the up axis gives the side vector: (0, 1, 0) yields (1, 0, 0). A zero
    // direction yields zero, and the frame then keeps its identity rotation.
    const std::array<float, 4> s = cross3_flushed(d, {0.0f, 0.0f, 1.0f, 0.0f});
    NpcAiSend record;
    record.kind = 4;
    record.teleport_mode = 2;
    const NpcVec4 at = graph.node_position(n);
    record.frame = identity_frame_at(at);
    if (s[0] != 0.0f || s[1] != 0.0f || s[2] != 0.0f) {
        const std::array<float, 4> row0 = normalize3_checked(s);
        const std::array<float, 4> row1 = normalize3_checked(d);
        // Side and forward are perpendicular unit rows, so their product is already a unit up row:
        // (1, 0, 0) and (0, 1, 0) give (0, 0, 1).
        const std::array<float, 4> row2 = cross3_flushed(row0, row1);
        for (std::size_t i = 0; i < 3; ++i) {
            record.frame[i] = row0[i];
            record.frame[4 + i] = row1[i];
            record.frame[8 + i] = row2[i];
        }
    } else if (d[0] != 0.0f || d[1] != 0.0f) {
        throw std::runtime_error(
            "NPC AI: the stuck relocation frame 00131c70 (unreachable with z = 0)");
    }
    send_immediate(host, record);
    c.reset_stuck_watch();
}

}  // namespace tovik
