/*
 * Runs one movement frame for an NPC and reports the outcome to its actor as send records.
 * run_npc_locomotion first settles whether the NPC stands on its path, going through host_landing
 * when it has sunk or lost its footing, then advances the path follower, picks a facing and sends
 * a move record through host_move. A dying or dead NPC normally stops after the ground part. The
 * steps pass state through c.grounded, c.path and c.move_state, so their order matters: the path
 * flags and the advance rely on the ground result already being settled.
 */
#include "npc_locomotion.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "console_float.h"
#include "host_slot.h"
#include "npc_ai_component.h"
#include "npc_ai_dispatch.h"
#include "npc_ai_host.h"
#include "npc_ai_system.h"
#include "npc_perception.h"
#include "npc_sub_hosts.h"
#include "npc_vector_math.h"
#include "zh_math.h"

namespace tovik {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

bool npc_locomotion_dying_or_dead(std::uint8_t life) {
    return life == 2 || life == 3;
}

bool nonzero3(const std::array<float, 4>& v) {
    return v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f;
}

// True for link_action 7 whatever the posture; otherwise posture bit 0x80 is required, and both
// the next node and the known node, where there is one, must be eligible. One ineligible node is
// enough to lose the hold, which feeds path_height.
bool hold_position(const NpcAiComponent& c, const NpcAiHost& host, std::uint32_t posture) {
    if (c.link_action == 7) return true;
    if ((posture & 0x80) == 0) return false;
    const NpcNodeGraph& graph = host_node_graph(host);
    if (c.path.next_node >= 0 &&
        !graph.node_association_eligible(c.path.next_node, host.node_eligibility)) {
        return false;
    }
    if (const auto known = c.path.known_node();
        known && !graph.node_association_eligible(*known, host.node_eligibility)) {
        return false;
    }
    return true;
}

void carried_body(NpcAiComponent& c, NpcAiHost& host, const std::array<float, 4>& p) {
    std::int32_t region = -1;
    if (host.network_game != 0) {
        if (!host.carrier_slot) {
            throw std::runtime_error(
                "NPC AI: 0014bff0's carried body in a network game without the players' transports "
                "(cNetObj_GetPlayer)");
        }
        if (const std::optional<std::int32_t> slot = host.carrier_slot()) {
            if (*slot < 0 || *slot > 3) {
                throw std::runtime_error(
                    "NPC AI: 0014bff0's carrier slot outside g_NpcRegionTable");
            }
            if (host.routes == nullptr) {
                throw std::runtime_error(
                    "NPC AI: 0014bff0's carried body reads g_NpcRegionTable without the route "
                    "manager "
                    "004ed9b0");
            }
            throw std::runtime_error(
                "NPC AI: 0014bff0's carried body reads the route manager's player-slot regions, "
                "which "
                "are not native yet");
        }
    }
    // Drops the current node and takes the actor's own height p[2] as the path height, so no
    // height from the route it was on lingers while it is carried.
    c.path.set_node(host_node_graph(host), -1);
    (void)region;
    c.path.set_heights(p[2]);
    if (!host.region_2fe0) {
        throw std::runtime_error(
            "NPC AI: 0014bff0 for a carried body reads the actor's region (0014d410, "
            "NpcAiActor::region_2fe0)");
    }
    const auto bytes = host.region_2fe0();
    // c.grounded was set to 1 by the caller, so it is only ever cleared here. It survives just
    // when the region is present with its first two bytes nonzero and its third zero.
    if (!(bytes && (*bytes)[0] != 0 && (*bytes)[1] != 0 && (*bytes)[2] == 0)) c.grounded = 0;
}

// Reads c.grounded after the caller has refreshed it for this frame. Only a living NPC still
// walking an unfinished path passes moving = 1 to host_landing; the others pass 0, and only when
// not grounded.
void on_path_landing(NpcAiComponent& c, NpcAiHost& host, std::uint8_t life, float h) {
    const bool grounded = c.grounded != 0;
    if (c.move_state == 1 && !c.path.finished()) {
        if (npc_locomotion_dying_or_dead(life)) {
            // A grounded living NPC can still need the landing, because host_landing goes on for a
            // supported actor when landing_ready holds.
            if (!grounded) host_landing(host, 0, 1, h);
        } else if (host_slot(host.on_ground, "NpcAiHost", "on_ground")() &&
                   host_slot(host.landing_ready, "NpcAiHost", "landing_ready")()) {
            host_landing(host, 1, 1, h);
        } else if (!grounded) {
            host_landing(host, 1, 1, h);
        }
    } else if (!grounded) {
        host_landing(host, 0, 1, h);
    }
}

// The facing of the aim sources; zero when the NPC does not aim.
// The facing a script's facial request holds (look entry 2, which wins
// over every other facing): toward the eye of the object it names, as long
// as that object is still the one the entry was given.
std::array<float, 4> facial_facing(const NpcLookEntry& entry, NpcAiHost& host,
                                   const std::array<float, 4>& p) {
    if (host.sense == nullptr || !host.sense->object)
        throw std::runtime_error(
            "NPC AI: 0014bff0's look entry 2 resolves its object (0014d350) through the perception "
            "views (not hosted)");
    // The ID must match as well as the handle, so an object that has since been replaced under the
    // same handle is not faced.
    const std::optional<NpcSenseObject> view =
        entry.object != 0 ? host.sense->object(entry.object) : std::nullopt;
    if (!view || view->id != entry.object_id)
        throw std::runtime_error(
            "NPC AI: 0014bff0 with look entry 2 unresolved (0014c790 reaches 0014c990 with the "
            "facing sp+610 unwritten)");
    if (host.attack == nullptr || !host.attack->eye_c0)
        throw std::runtime_error(
            "NPC AI: 0014bff0's look entry 2 reads its object's eye (virtual +c0(-1), not hosted)");
    const NpcVec4f eye = host.attack->eye_c0(entry.object, -1);
    return {sub_flush_denormal(eye[0], p[0]), sub_flush_denormal(eye[1], p[1]),
            sub_flush_denormal(eye[2], p[2]), sub_flush_denormal(eye[3], p[3])};
}

// Chooses between two aim sources: the secondary component when flags 0x01 and 0x04 are both set,
// else the held weapon when 0x10 is set. The first excludes the second even if it finds no
// secondary component. The result is an unnormalized offset from p to the aim point.
std::array<float, 4> aim_facing(const NpcAiComponent& c, NpcAiHost& host, bool network,
                                const std::array<float, 4>& p) {
    bool e = false;
    bool w = false;
    if (network) {
        // Both are set alike, so a remotely driven NPC is judged by the secondary component and
        // never reaches the weapon test.
        e = w = host.remote_motion.aim != 0;
    } else {
        e = (c.perception_flags & 0x01) != 0 && (c.perception_flags & 0x04) != 0;
        w = (c.perception_flags & 0x10) != 0;
    }
    bool aims = false;
    if (e) {
        if (!host.secondary_3314) {
            throw std::runtime_error(
                "NPC AI: 0014bff0's aim facing reads the secondary component +3314 "
                "(NpcAiActor::secondary_3314)");
        }
        if (const auto bytes = host.secondary_3314()) {
            if (host.system == nullptr || !host.system->secondary_state_entry) {
                throw std::runtime_error(
                    "NPC AI: 0014bff0's aim facing reads the secondary state table 0049f790 "
                    "(NpcAiSystem::secondary_state_entry)");
            }
            aims = host.system->secondary_state_entry((*bytes)[0]) &&
                   host.system->secondary_state_entry((*bytes)[1]);
        }
    } else if (w) {
        if (host_slot(host.held_weapon_class, "NpcAiHost", "held_weapon_class")() != 6) {
            if (!host.held_class) {
                throw std::runtime_error(
                    "NPC AI: 0014bff0's aim facing reads the held weapon's hold class (001437a0, "
                    "NpcAiActor::held_class)");
            }
            aims = host.held_class() == 1;
        }
    }
    if (!aims) return {};
    std::array<float, 4> a{};
    if (network) {
        a = host.remote_motion.aim_point;
    } else if (host.perception != nullptr) {
        a = host.perception->last_known_position;
    } else {
        throw std::runtime_error(
            "NPC AI: 0014bff0's aim facing reads the perception's last known position (not "
            "hosted)");
    }
    const std::array<float, 4> f{sub_flush_denormal(a[0], p[0]), sub_flush_denormal(a[1], p[1]),
                                 sub_flush_denormal(a[2], p[2]), sub_flush_denormal(a[3], p[3])};
    const float sq = add_flush_denormal(
        add_flush_denormal(mul_flush_denormal(f[0], f[0]), mul_flush_denormal(f[1], f[1])),
        mul_flush_denormal(f[2], f[2]));
    // Aim points closer than 4 units give no facing, and the caller falls back to another
    // direction. An offset of (3, 2, 1) has square 14 and yields zero; (4, 0, 0) has 16 and is
    // kept.
    return sq >= 16.0f ? f : std::array<float, 4>{};
}

}  // namespace

// Yaw 0 points along +y and grows toward -x, so {1, 0} gives -pi/2. The z part is ignored.
float npc_yaw(const std::array<float, 4>& v) {
    return zh_math::atan2f(-v[0], v[1]);
}

// Corrects by one turn at most, which is enough for the difference of two npc_yaw results. For
// example 3.5 becomes about -2.78.
float wrap_heading(float angle) {
    if (angle > kPi) return sub_flush_denormal(angle, kTwoPi);
    if (angle < -kPi) return add_flush_denormal(angle, kTwoPi);
    return angle;
}

void run_npc_locomotion(NpcAiComponent& c, NpcAiHost& host) {
    const NpcNodeGraph& graph = host_node_graph(host);
    const NpcMatrix m = host_slot(host.world_matrix, "NpcAiHost", "world_matrix")();
    const std::array<float, 4> p{m[12], m[13], m[14], m[15]};
    const std::array<float, 4> forward{m[4], m[5], m[6], m[7]};
    // The previous state is kept because path_height and the change test below need it, while
    // c.grounded starts again at 1.
    const std::uint8_t g0 = c.grounded;
    c.grounded = 1;
    const std::uint32_t posture = host_slot(host.posture_flags, "NpcAiHost", "posture_flags")();
    const bool hold = hold_position(c, host, posture);
    const float h = c.path.path_height(graph, g0 != 0, hold);
    const std::uint8_t life = host_slot(host.life_state, "NpcAiHost", "life_state")();
    if ((host_slot(host.status_word, "NpcAiHost", "status_word")() & 0x400000u) != 0) {
        // Ground is tested again only when the NPC was off it or is at or below the path height;
        // one standing above the path stays grounded without a test.
        carried_body(c, host, p);
    } else if (g0 == 0 || p[2] <= h) {
        c.grounded = host_slot(host.on_ground, "NpcAiHost", "on_ground")() &&
                             host_slot(host.supported, "NpcAiHost", "supported")()
                         ? 1
                         : 0;
        on_path_landing(c, host, life, h);
    } else if (life == 3) {
        c.path.set_heights(add_flush_denormal(p[2], 3.0f));
    }
    // kNotGrounded mirrors the inverse of c.grounded and is touched only on a change, so both must
    // be changed together.
    if (c.grounded != g0) {
        c.path.flags = static_cast<std::uint8_t>(
            c.grounded != 0 ? (c.path.flags & ~NpcPathFollower::kNotGrounded)
                            : (c.path.flags | NpcPathFollower::kNotGrounded));
    }
    if (host.net_position) host.net_position(c.grounded != 0, p);
    // No path advance and no move record for the dying or dead, except during link_action 7, which
    // carries on to its end.
    if (npc_locomotion_dying_or_dead(life) && c.link_action != 7) {
        posture_sound_check(c, host);
        return;
    }
    const NpcPathHost path = path_host(host);
    // Must come before advance, so that the follower works with this frame's signal.
    if (host_slot(host.path_signal_ready, "NpcAiHost", "path_signal_ready")()) {
        c.path.set_signal(host_slot(host.path_signal, "NpcAiHost", "path_signal")() != 0);
    }
    c.path.advance(graph, path);

    const bool network = host.control_kind == 2 && host.remote_motion.present != 0;
    float s = 0.0f;
    std::uint8_t moving = 0;
    if (network) {
        s = host.remote_motion.speed;
        moving = s > 0.000001f ? 1 : 0;
    } else {
        s = c.travel_speed;
        moving = c.move_state;
    }
    const std::uint32_t flags = host_slot(host.posture_flags, "NpcAiHost", "posture_flags")();
    // The order of these two tests matters: zero speed turns any state into standing, and then
    // every state but 1 loses its speed. State 2 with speed 0.8 stays 2 but sends 0, so the NPC
    // turns on the spot.
    if (s == 0.0f) moving = 0;
    if (moving != 1) s = 0.0f;
    if (host.net_travel_speed) host.net_travel_speed(s);

    std::array<float, 4> f{};
    // Look entry 2 comes first, then the path direction, then aim. A remotely driven NPC skips the
    // look entry, as its facing comes from remote_motion.
    if (!network && c.looks[2].active != 0) {
        f = facial_facing(c.looks[2], host, p);
    } else if ((flags & 0x20) != 0 || c.link_action == 7) {
        f = c.path.direction;
    } else {
        f = aim_facing(c, host, network, p);
    }

    if (moving == 1) {
        // Facing and travel are separate: the record aims at path.target while the heading may
        // follow a look or aim, so the NPC can walk one way and face another.
        const std::array<float, 4> v = nonzero3(f) ? f : c.path.direction;
        if (c.link_action == 9 && (c.posture_bits & 0x2) == 0 && (flags & 0x20) == 0) {
            const float turn =
                wrap_heading(sub_flush_denormal(npc_yaw(c.path.direction), npc_yaw(forward)));
            // 0.43633232 rad is 25 degrees. The link action ends only once the body is that close
            // to the path direction.
            if (std::fabs(turn) <= 0.43633232f) {
                npc_posture_request(c, 2, 0, 0.0f, host);
                // Cleared after the request, so bit 0x2 ends up clear whatever the request did to
                // it.
                c.posture_bits &= ~0x2u;
                c.link_action = 0;
            }
        }
        host_move(host, c.path.target, npc_yaw(v), s);
    } else if (moving == 0 && network) {
        host_move(host, f, host.remote_motion.facing, s);
    } else if (moving == 0) {
        const bool was_zero = !nonzero3(f);
        if (was_zero) f = forward;
        // A look node replaces any facing chosen so far, but only while it lies in the path's
        // current region.
        if (c.look_node >= 0 && graph.node(c.look_node).region == c.path.region) {
            const NpcVec4 n = graph.node_position(c.look_node);
            f = normalize3_checked({sub_flush_denormal(n[0], p[0]), sub_flush_denormal(n[1], p[1]),
                                    sub_flush_denormal(n[2], p[2]),
                                    sub_flush_denormal(n[3], p[3])});
        }
        if (!was_zero) f = normalize3_checked(f);
        host_move(host, f, npc_yaw(f), s);
    } else if (moving == 2) {
        const float turn =
            wrap_heading(sub_flush_denormal(npc_yaw(c.path.direction), npc_yaw(forward)));
        const bool narrow =
            c.link_action == 3 || c.link_action == 4 || c.link_action == 9 || c.link_action == 11;
        // 360 degrees exceeds any wrapped turn, so ordinary moves start at once. With the
        // 25-degree limit, a turn of 0.5 rad (about 29 degrees) keeps link_action 3 waiting while
        // link_action 0 goes ahead.
        const float limit = (narrow ? 25.0f : 360.0f) * 0.017453292f;
        if (std::fabs(turn) <= limit) {
            // Asks for state 1 for later frames; the record below still goes out with speed 0,
            // since s was fixed above.
            npc_move_request(c, 1, 20, host);
            NpcAiSend record;
            record.kind = 2;
            if (c.link_action == 4 || c.link_action == 11) {
                record.action = c.link_action == 4 ? 15 : 16;
                send_immediate(host, record);
            } else if (c.link_action == 3) {
                record.action = 26;
                send_checked(host, record);
            }
        }
        host_move(host, c.path.target, npc_yaw(c.path.direction), s);
    }
    posture_sound_check(c, host);
}

void host_move(NpcAiHost& host, const std::array<float, 4>& point, float heading, float speed) {
    if (host.net_move) host.net_move(heading);
    NpcAiSend record;
    record.kind = 1;
    record.point = point;
    record.heading = heading;
    // Capped at 1, though net_travel_speed was given the uncapped value.
    record.speed = std::min(speed, 1.0f);
    record.action_arg = 13;
    send_immediate(host, record);
}

// One-shot: the pending mark waits until posture bit 0x80 is set, and is then cleared before the
// sound notice is sent.
void posture_sound_check(NpcAiComponent& c, NpcAiHost& host) {
    if (c.posture_sound_pending == 0) return;
    if ((host_slot(host.posture_flags, "NpcAiHost", "posture_flags")() & 0x80) == 0) return;
    c.posture_sound_pending = 0;
    NpcAiSend record;
    record.kind = 5;
    record.notice_type = kPostureSound;
    send_checked(host, record);
}

// Does nothing while the actor is off the ground or movement_mode is nonzero. `moving` selects
// placement at the path height over a plain settle, and `snap` limits that placement to actors
// well below the path.
void host_landing(NpcAiHost& host, std::uint8_t moving, std::uint8_t snap, float h) {
    if (!host_slot(host.on_ground, "NpcAiHost", "on_ground")()) return;
    if (host_slot(host.movement_mode, "NpcAiHost", "movement_mode")() != 0) return;
    const bool dying =
        npc_locomotion_dying_or_dead(host_slot(host.life_state, "NpcAiHost", "life_state")());
    bool support = host_slot(host.supported, "NpcAiHost", "supported")();
    // Only the dying or dead get a second chance through the ground probe; a living actor relies
    // on `supported` alone.
    if (!support && dying) {
        if (!host.ground_probe) {
            throw std::runtime_error(
                "NPC AI: 001b0a50 for a dying or dead actor needs the ground probe (00148290)");
        }
        support = host.ground_probe();
    }
    bool place = moving != 0;  // step 4, else step 5
    // A supported actor has nothing to land, unless it is alive, moving and landing_ready. An
    // unsupported one always continues.
    if (support &&
        !(moving != 0 && host_slot(host.landing_ready, "NpcAiHost", "landing_ready")() && !dying)) {
        return;
    }
    bool settle = true;
    if (place && host_slot(host.unattached, "NpcAiHost", "unattached")()) {
        const NpcMatrix m = host_slot(host.world_matrix, "NpcAiHost", "world_matrix")();
        // With snap and h = 10, z = 9.6 is left alone, while z = 9.2 lies below 9.5 and is
        // teleported to 9.4. Without snap the actor goes to h itself. x and y stay as they are.
        if (snap == 0 || m[14] < sub_flush_denormal(h, 0.5f)) {
            NpcAiSend record;
            record.kind = 4;
            record.teleport_mode = 0;
            record.frame = identity_frame_at(
                {m[12], m[13], snap != 0 ? sub_flush_denormal(h, 0.6f) : h, 1.0f});
            send_immediate(host, record);
        }
        // A walking NPC keeps its motion, so clear_motion is skipped; otherwise each snap would
        // stop it.
        if (moving == 1) settle = false;
    }
    if (settle) {
        host_slot(host.clear_motion, "NpcAiHost", "clear_motion")();
        if ((host_slot(host.status_word, "NpcAiHost", "status_word")() & 0x400u) != 0) {
            if (!host.landing)
                throw std::runtime_error(
                    "NPC AI: 001b0a50 landing 001a0b30(actor, 0) is not hosted");
            host.landing();
        }
    }
    // Reached with or without the settling step, as is the dead landing below.
    host_slot(host.request_bits, "NpcAiHost", "request_bits")(1);
    if (host_slot(host.dead_landing_wanted, "NpcAiHost", "dead_landing_wanted")()) {
        if (!host.dead_landing) {
            throw std::runtime_error(
                "NPC AI: 0019e670 dead landing for an AI controller is not hosted");
        }
        host.dead_landing();
    }
}

}  // namespace tovik
