/*
 * Runs AI mode 9, in which an NPC keeps to an offset point in another object's frame. Each message
 * first resolves the followed object afresh, and if it is gone the mode does nothing more than ask
 * for another mode. Frame messages then steer the path, choose a stage from distance and
 * visibility, and adjust the travel speed to suit that stage. Stage 3 asks the host for a route,
 * and later messages pass on the host's answer about taking it. The stage is kept on the
 * component, so each frame builds on the one before.
 */
#include "npc_follow.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "npc_ai_component.h"
#include "npc_ai_dispatch.h"
#include "npc_ai_host.h"
#include "npc_host_services.h"
#include "npc_mode_support.h"
#include "npc_perception.h"
#include "npc_sub_hosts.h"

namespace tovik {
namespace {

constexpr std::uint32_t kNetNpcMessageClass = 0x51f0a8;

[[noreturn]] void fail(const std::string& text) {
    throw std::runtime_error("NPC AI mode 9 (00153870): " + text);
}

// Host callbacks are checked at the point of use, so a missing one fails only on the path that
// needs it, with a message naming it.
template <class F>
const F& member(const F& f, const char* text) {
    if (!f) fail(std::string("the host does not supply ") + text);
    return f;
}

// The fourth component is ignored, so points and directions can both be passed.
float length3(const NpcVec4& v) {
    const float s =
        add_flush_denormal(add_flush_denormal(mul_flush_denormal(v[0], v[0]),
                                              mul_flush_denormal(v[1], v[1])),
                           mul_flush_denormal(v[2], v[2]));
    return std::sqrt(s);
}

// Built anew for each message and not kept: where the object is now, the offset point in world
// space and the region that point is routed to.
struct FollowRecord {
    std::uint64_t object = 0;
    NpcSenseObject view;
    NpcMatrix16 frame{};
    NpcVec4 point{};
    std::int32_t region = -1;
};

// The followed object and where to follow it; none when it is gone.
std::optional<FollowRecord> follow_record(NpcAiComponent& c, NpcAiHost& host, NpcFollowHost& f) {
    if (!host.object_by_id) fail("the target lookup 0040c540 (NpcAiHost::object_by_id)");
    FollowRecord r;
    r.object = host.object_by_id(c.mode_object);
    if (r.object == 0) {
        // The mode cannot go on without its object. relax_mode_request asks for mode 1 or 0 if the
        // pending priority is above 20, and the empty result makes npc_follow_mode return false.
        relax_mode_request(c, host);
        return std::nullopt;
    }
    if (host.sense == nullptr || !host.sense->object) fail("the target's view (NpcAiHost::sense)");
    const std::optional<NpcSenseObject> view = host.sense->object(r.object);
    if (!view) fail("no view of the target");
    r.view = *view;
    r.frame = member(f.world_f4, "the +f4 matrix (NpcFollowHost::world_f4)")(r.object);
    // Row 3 of the matrix is the translation and each offset component scales one row. With
    // unrotated axes, a translation of (10, 20, 0) and an offset of (2, -3, 0, 0), the point is
    // (12, 17, 0). The offset's fourth component must stay 0, or the translation would be added
    // again.
    for (std::size_t i = 0; i < 4; ++i) {
        float v = r.frame[12 + i];
        for (std::size_t row = 0; row < 4; ++row)
            v = add_flush_denormal(v, mul_flush_denormal(c.follow_offset[row], r.frame[row * 4 + i]));
        r.point[i] = v;
    }
    if (r.view.controller_kind == 1) {
        if (!host.sense->player_region) fail("004ed9c0 (NpcPerceptionHost::player_region)");
        // The team is used as an index by the lookup, so a negative one has to stop here.
        if (r.view.team < 0) fail("004ed9c0 indexed by a negative 003cc950");
        r.region = host.sense->player_region(r.view.team);
    } else if (r.view.controller_kind == 2) {
        r.region = r.view.ai_region;
        const std::int32_t h =
            member(f.hold_4c, "an AI target's path follower +4c (NpcFollowHost::hold_4c)")(r.object);
        // A node that is already current or previous is skipped. Once taken over it compares equal
        // on the next message, so the send below goes out on a change of node and not on every
        // frame.
        if (h >= 0 && h != c.path.current_node && h != c.path.previous_node) {
            c.path.current_node = h;
            if (f.point_ends_at_node != 0) {
                if (!host.send) fail("the host does not supply the sends (NpcAiHost::send)");
                NpcAiSend s;
                s.kind = 6;
                s.notice_type = kNetNpcMessageClass;
                s.action = 45;
                s.action_arg = 4;
                s.notice_a = h;
                host.send(s);
            }
        }
    } else {
        const std::optional<float> height =
            host.mode_notice_set != 0 ? std::optional<float>(host.mode_notice_time) : std::nullopt;
        r.region = member(f.region_at, "0015d790 (NpcFollowHost::region_at)")(
            r.view.position, c.path.region, height, "00153a5c: mode 9's entry f20 (its message caller's)");
    }
    return r;
}

bool route_to_follow_point(NpcFollowHost& f, const FollowRecord& r) {
    const std::optional<std::uint8_t> answer =
        member(f.route_to_point, "0015fa70 (NpcFollowHost::route_to_point)")(r.point, r.region);
    // An empty answer is an error, unlike a zero answer, which simply becomes false.
    if (!answer) fail("0015fa70 returned an unset stack byte (0015efb0 updated a queued request in place)");
    return *answer != 0;
}

// A speed set at priority 51 or higher belongs to someone else and is left alone; anything lower
// is replaced and held at 50.
void set_follow_speed(NpcAiComponent& c, float speed) {
    if (c.travel_speed_priority >= 51) return;
    c.travel_speed = speed;
    c.travel_speed_priority = 50;
    c.ai_flags &= static_cast<std::uint8_t>(~kNpcLinkSpeed);
}

float speed_of_velocity(NpcFollowHost& f, std::uint64_t key, const char* null_text) {
    const std::optional<NpcVec4f> v =
        member(f.velocity_74, "+58 virtual +74 (NpcFollowHost::velocity_74)")(key);
    if (!v) fail(null_text);
    return length3(*v);
}

// The order matters: steering uses the stage left by the previous frame, then the new stage is
// chosen, and the speed is worked out from that new stage.
void follow_frame(NpcAiComponent& c, NpcAiHost& host, NpcFollowHost& f, const FollowRecord& r) {
    if (!host.world_matrix) fail("the host does not supply the actor's +f4");
    const NpcMatrix m = host.world_matrix();
    NpcVec4 d{sub_flush_denormal(r.point[0], m[12]), sub_flush_denormal(r.point[1], m[13]),
              sub_flush_denormal(r.point[2], m[14]), 0.0f};
    // This is the distance to the offset point, not to the object itself.
    const float t = length3(d);
    NpcVec4 dir{};
    if (t != 0.0f) {
        for (std::size_t i = 0; i < 3; ++i) dir[i] = d[i] / t;
    }
    float v = 0.0f;
    float w = 0.0f;
    // The target's kind picks the source for both speeds, so v (target) and w (this NPC) are
    // measured alike and can be divided later.
    if (r.view.is_actor != 0) {
        const auto& speed = member(f.speed, "+3584 / +30e0 (NpcFollowHost::speed)");
        v = speed(r.object);
        w = speed(f.self);
    } else {
        v = speed_of_velocity(f, r.object,
                              "the target's +58 is null (00153be8 calls its virtual +74 through null)");
        w = speed_of_velocity(f, f.self, "the actor's +58 is null (00153c88)");
    }
    // A target that is not live skips the visibility test and counts as in the clear.
    bool clear = true;
    if (r.view.live()) {
        if (host.sense->visibility == nullptr || !host.sense->visibility->blocking_object)
            fail("0022cb10 (NpcPerceptionHost::visibility)");
        clear = host.sense->visibility->blocking_object(f.self, r.object) == 0;
    }
    // Stage 3 must not steer directly, because steer_to_point empties the route buffer that the
    // requested route uses. A still target with a finished path needs no steering either.
    if (c.mode_stage != 3 && (v > 0.0f || !c.path.finished())) {
        if (host.node_graph == nullptr) fail("0015fbd0 needs the node collection");
        NpcVec4 ahead = r.point;
        for (std::size_t i = 0; i < 3; ++i)
            ahead[i] = add_flush_denormal(ahead[i], mul_flush_denormal(10.0f, r.frame[4 + i]));
        steer_to_point(c.path, *host.node_graph, ahead, path_host(host));
    }
    const float offset = length3(c.follow_offset);
    // With an offset of (3, 4) the length is 5, so up to 1 unit is arrived, up to 11 is near and
    // beyond that is far. In the near band a target that stands still or is hidden leaves the
    // stage as it was.
    if (t <= 1.0f) {
        c.mode_stage = 0;
        c.mode_place = r.region;
    } else if (t <= offset + 6.0f || c.mode_stage == 3) {
        if (v > 0.0f && clear) {
            // With unit vectors, below -0.5 means the frame's second row points more than 120
            // degrees away from the NPC's way to the point, so the object is coming toward the NPC
            // and stage 1 slows it down.
            const float toward = r.frame[4] * dir[0] + r.frame[5] * dir[1] + r.frame[6] * dir[2];
            c.mode_stage = toward < -0.5f ? 1 : 2;
        }
    } else if (clear) {
        c.mode_stage = 2;
    } else {
        // Stage 3 is caught by the branch above, so this block runs only on entering it and the
        // route is requested once, not every frame.
        c.mode_stage = 3;
        const NpcVec4f own =
            member(f.position_e8, "the actor's +e8 (NpcFollowHost::position_e8)")(f.self);
        c.mode_place = member(f.region_at, "0015d790 (NpcFollowHost::region_at)")(
            own, c.mode_place, w, "00153ee0: the actor's own speed");
        if (!c.path.route) c.path.resume_route(nullptr);
        member(f.request_route, "0015efb0 (NpcFollowHost::request_route)")(
            c.path.current_node, c.mode_place, r.region, r.point, c.path.route);
    }
    float wanted = v;
    if (c.mode_stage == 2 || c.mode_stage == 3) {
        wanted = npc_travel_speed(2) + 2.0f * v;
    } else if (c.mode_stage == 1) {
        // While the object approaches, only half of its speed above class 1 is wanted, and nothing
        // at or below class 1.
        wanted = std::max(0.0f, (v - npc_travel_speed(1)) * 0.5f);
    }
    if (v <= 0.00001f) {
        if (c.mode_stage == 0 || c.mode_stage == 1) {
            // The target stands and the NPC is close enough, so it stops. Returning here also
            // skips the start of movement at the end.
            if (moving(c)) npc_move_request(c, 0, 20, host);
            return;
        }
        if (std::isnan(t)) fail("a NaN distance at the double compare 00100260 (WX lengths are never NaN)");
        if (static_cast<double>(t) > 6.0) {
            // A speed already at class 2 or above is kept, so only a slow NPC is raised to class
            // 3.
            if (c.travel_speed < npc_travel_speed(2)) set_follow_speed(c, npc_travel_speed(3));
        } else {
            set_follow_speed(c, npc_travel_speed(1));
        }
    } else if (w <= 0.00001f) {
        // A standing NPC gets a starting speed at once; the ratio below would only raise it by
        // 0.025 a frame.
        set_follow_speed(c, npc_travel_speed(1));
    } else {
        // In stage 1 wanted can be 0. Since w is positive here, the quotient is then infinite and
        // takes the slowing branch. Between 0.9 and 1.1 the speed is left alone, which keeps it
        // from swinging up and down.
        const float q = w / wanted;
        if (q < 0.9f) {
            set_follow_speed(c, std::min(c.travel_speed + 0.025f, 1.0f));
        } else if (q > 1.1f) {
            float slower = c.travel_speed - 0.025f;
            // From 0.01 a step down would give -0.015, so the speed becomes half of class 1
            // instead of going negative.
            if (slower < 0.0f) slower = npc_travel_speed(1) * 0.5f;
            set_follow_speed(c, slower);
        }
    }
    if (c.move_state == 0) npc_move_request(c, 1, 20, host);
}

}  // namespace

void request_follow(NpcAiComponent& c, std::optional<std::int32_t> object_id, float offset_x,
                    float offset_y) {
    if (!object_id) return;
    // Object and offset are stored before the request, so the mode finds them in place when it
    // starts.
    c.mode_object = *object_id;
    c.follow_offset = {offset_x, offset_y, 0.0f, 0.0f};
    request_mode(c, 9, 100);
}

void steer_to_point(NpcPathFollower& path, const NpcNodeGraph& graph, const NpcVec4& point,
                    const NpcPathHost& path_host) {
    if (!path.route) return;
    NpcRouteBuffer& buffer = *path.route;
    // The old nodes and indices have to go before route_step runs, or it would continue along the
    // previous route.
    buffer.nodes.clear();
    buffer.point = point;
    buffer.point_valid = 1;
    buffer.end_node = -1;
    path.next_node = -1;
    path.route_index = 0;
    path.mode_node = -1;
    const bool waypoint = path.route_step(graph, path_host);
    if (waypoint) {
        path.flags = static_cast<std::uint8_t>(path.flags & ~NpcPathFollower::kFinished);
    } else {
        path.flags = static_cast<std::uint8_t>(path.flags | NpcPathFollower::kFinished);
    }
    // Written after the step, so the point stands whatever the step left in these fields.
    path.node_point = point;
    path.target = point;
    if (!path_host.actor_translation) {
        throw std::runtime_error(
            "NPC path: 0015fbd0 needs the actor's +f4 (NpcPathHost::actor_translation)");
    }
    const NpcVec4 at = path_host.actor_translation();
    // Not normalised: its length is the distance still to go.
    path.direction = {point[0] - at[0], point[1] - at[1], point[2] - at[2], 0.0f};
}

bool npc_follow_mode(NpcAiComponent& c, const NpcAiMessage& m, NpcAiHost& host) {
    if (host.follow == nullptr) fail("mode 9 needs its host (NpcAiHost::follow)");
    NpcFollowHost& f = *host.follow;
    const std::optional<FollowRecord> r = follow_record(c, host, f);
    if (!r) return false;
    if (m.category == 1) {
        // Types 5 and 6 matter only in stage 3, the stage that has asked for a route.
        if ((m.type == 5 || m.type == 6) && c.mode_stage == 3) return route_to_follow_point(f, *r);
        if (m.type == 1 || m.type == 3) c.notice_countdown = 30;
        return false;
    }
    if (m.category != 0) return false;
    switch (m.type) {
        case 0:
            c.mode_stage = 0;
            c.notice_countdown = -1;
            member(f.release_routes, "00163c50 (NpcFollowHost::release_routes)")();
            c.mode_place = c.path.region;
            return true;
        case 1:
            // Lower priorities are raised to 50 and 51 or more is kept, which matches the limit in
            // set_follow_speed.
            if (c.travel_speed_priority < 51) c.travel_speed_priority = 50;
            return true;
        case 2:
            follow_frame(c, host, f, *r);
            return true;
        case 3:
            return route_to_follow_point(f, *r);
        default:
            return false;
    }
}

}  // namespace tovik
