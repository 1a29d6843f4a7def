/*
 * Turns the collision candidates near an actor into filled preset slots and a ladder summary.
 * detect_actor_edges gathers and groups the edges, finds the point on each that lies beside the
 * actor, and either offers it to nine scoring rows or, in ladder mode, folds it into the summary.
 * Scoring keeps one winner per row in the work slots, and these are published only after the last
 * edge. The result stays separate from the preset state until apply_edge_detection copies it in.
 */
#include "edge_detection.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tovik {

using namespace edge_math;

namespace {

[[noreturn]] void edge_detection_fail(const char* message) {
    throw std::runtime_error(message);
}

constexpr float kLowest = -3.4028235e38f;
constexpr float kHighest = 3.4028235e38f;
constexpr EdgeVector kUp{0, 0, 1, 0};

constexpr std::uint32_t kLadderEdge = 0x1000;
constexpr std::uint32_t kOutOfRange = 0x40000;
constexpr std::uint32_t kSideRaised = 0x8000;
constexpr std::uint32_t kStepRaised = 0x4000;
constexpr std::uint32_t kLadderMode = 0x200;
constexpr std::uint32_t kAnyAction = 0x2;

// Squared distance of p to the line of e, summed z first.
float line_distance_sq(const EdgeVector& p, const ActorEdge& e) {
    const EdgeVector q = add(e.start, scale(e.direction, dot(sub(p, e.start), e.direction)));
    const EdgeVector d = sub(p, q);
    return add(mul(d[2], d[2]), add(mul(d[1], d[1]), mul(d[0], d[0])));
}

// Measures i against m, so the arguments are not interchangeable. Directions may differ by up to
// about 45 degrees in either sense, both ends of i must lie within 0.5 of m's line, and one end
// must project onto m lengthened by 0.5 at both ends. With m of length 2, an i running from 2.4 to
// 5 can join, one from 2.6 to 5 cannot.
bool edges_join(const ActorEdge& m, const ActorEdge& i) {
    if ((m.edge_kind & 0x7F) != (i.edge_kind & 0x7F)) return false;
    if (std::fabs(dot(m.direction, i.direction)) < 0.707f) return false;
    if (line_distance_sq(i.start, m) > 0.25f || line_distance_sq(i.end, m) > 0.25f) return false;
    const float high = add(m.length, 0.5f);
    const float f = dot(sub(i.start, m.start), m.direction);
    const float g = dot(sub(i.end, m.start), m.direction);
    return (f >= -0.5f && f <= high) || (g >= -0.5f && g <= high);
}

// Rounding can push the dot product of two unit vectors just past 1, which would fail a row whose
// facing_max is exactly 1.
float clamp_unit(float v) {
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

// Whether p projects onto the member's extent along a.
bool projects_inside(const EdgeVector& p, const ActorEdge& m, const EdgeVector& a) {
    float u = dot(sub(m.end, m.start), a);
    float v = dot(sub(p, m.start), a);
    // An extent running against a is mirrored together with p's offset, so one range test serves
    // both directions: u = -4 and v = -1 become 4 and 1, which is inside.
    if (u < 0.0f) {
        u = checked(-u);
        v = checked(-v);
    }
    return v >= 0.0f && v <= u && u != 0.0f;
}

// The unit quaternion of the rotation whose columns are side, back and top.
EdgeVector frame_quaternion(const EdgeVector& side, const EdgeVector& back, const EdgeVector& top) {
    const float trace = add(top[2], add(back[1], side[0]));
    EdgeVector q{};
    int h_index = 3;
    float h = 0.0f;
    // h is twice the component at h_index and the others are divided by it, so without a positive
    // trace the largest diagonal entry picks a component that is not near zero. The identity frame
    // has trace 3 and h = 2 and gives (0, 0, 0, 1); a half turn about z has trace -1, takes branch
    // 2 and gives (0, 0, 1, 0).
    if (trace > 0.0f) {
        h = root(add(trace, 1.0f));
        q = {sub(back[2], top[1]), sub(top[0], side[2]), sub(side[1], back[0]), h};
    } else {
        int branch = 2;
        if (side[0] < back[1])
            branch = back[1] < top[2] ? 2 : 1;
        else
            branch = top[2] < side[0] ? 0 : 2;
        h_index = branch;
        if (branch == 0) {
            h = root(add(sub(sub(side[0], back[1]), top[2]), 1.0f));
            q = {h, add(back[0], side[1]), add(side[2], top[0]), sub(back[2], top[1])};
        } else if (branch == 1) {
            h = root(add(sub(sub(back[1], top[2]), side[0]), 1.0f));
            q = {add(back[0], side[1]), h, add(top[1], back[2]), sub(top[0], side[2])};
        } else {
            h = root(add(sub(sub(top[2], side[0]), back[1]), 1.0f));
            q = {add(side[2], top[0]), add(top[1], back[2]), h, sub(side[1], back[0])};
        }
    }
    q = scale(q, 0.5f);
    const float k = div(1.0f, h);
    for (int i = 0; i < 4; ++i)
        if (i != h_index) q[std::size_t(i)] = mul(q[std::size_t(i)], k);
    return q;
}

EdgeVector pose_translation(const std::array<float, 8>& pose) {
    return {pose[4], pose[5], pose[6], pose[7]};
}
EdgeVector pose_rotation(const std::array<float, 8>& pose) {
    return {pose[0], pose[1], pose[2], pose[3]};
}

}  // namespace

// A row's index is its slot number, so the order matters. Rows 0 to 6 forbid 0x1000, which
// detect_actor_edges sets on every ladder edge, and so take plain edges only; rows 7 and 8 require
// it. Distances are signed squares: 9 means 3 units on the row's own side of the edge, -0.25 half
// a unit on the other side.
const std::array<EdgeRequestKind, 9> kEdgeRequestKinds = {{
    {0, 0, 0x1000, 0, 0x9, -1.5f, 0.5f, -0.0f, 9, 0.49999997f, 1, 1, 0},
    {1, 0, 0x1000, 0, 0x9, -1.5f, 0.5f, -0.25f, 9, 0.087155804f, 1, 1, 0},
    {3, 0x10, 0x1000, 0, 0x9, 1.5f, 7, -0.0f, 16, -0.1736482f, 1, 0, 0},
    {5, 0, 0x1000, 0, 0x9, 7, 12.25f, -0.0f, 16, -0.9999619f, 1, 0, 0},
    {6, 0, 0x1000, 0, 0x9, 12.25f, 22.25f, -0.0f, 16, -0.9999619f, 1, 0, 0},
    {7, 0, 0x1000, 0, 0xd, 2.5f, 5, -0.0f, 25, 0.087155804f, 1, 0, 1},
    {8, 0, 0x1000, 0, 0, 5.5f, 9, -2.25f, 9, 0.49999997f, 1, 0, 0},
    {12, 0x1000, 0x40000, 0, 0x9, kLowest, 0.5f, -0.0f, 25, -0.9999619f, 1, 1, 0},
    {12, 0x1000, 0x40000, 0, 0x9, 1.5f, 8.5f, -0.0f, 25, -0.9999619f, 1, 0, 0},
}};

EdgeVector edge_outward_normal(const ActorEdge& edge) {
    EdgeVector n = normalize(cross(edge.direction, kUp));
    // Direction (1, 0, 0) gives (0, -1, 0), which is kept when the third vertex lies toward +y and
    // negated when it lies toward -y. A vertical edge has no horizontal normal; detect_actor_edges
    // drops steep edges before scoring.
    if (!(dot(n, sub(edge.opposite, edge.start)) <= 0.0f)) n = negate(n);
    return n;
}

std::vector<std::vector<std::uint64_t>> group_actor_edges(const std::vector<ActorEdge>& edges) {
    std::vector<std::vector<std::uint64_t>> groups;
    for (std::uint64_t i = 0; i < edges.size(); ++i) {
        std::vector<std::uint64_t>* first = nullptr;
        for (auto& group : groups) {
            bool matches = false;
            for (const std::uint64_t m : group)
                if (edges_join(edges[m], edges[i])) {
                    matches = true;
                    break;
                }
            if (!matches) continue;
            // An edge that matches several groups ties them together: with {0} and {1}, an edge 2
            // touching both leaves {0, 2, 1} and an empty group. Empty groups stay until the pass
            // is over, because first points into the vector.
            if (first == nullptr) {
                first = &group;
                group.push_back(i);
            } else {
                first->insert(first->end(), group.begin(), group.end());
                group.clear();
            }
        }
        if (first == nullptr) groups.push_back({i});
    }
    // Going backwards, every group behind g is already known to be non-empty, so the last one can
    // fill the hole. Group order is not kept.
    for (std::size_t g = groups.size(); g-- > 0;) {
        if (!groups[g].empty()) continue;
        groups[g] = std::move(groups.back());
        groups.pop_back();
    }
    return groups;
}

void score_edge_slot(const EdgeRequestKind& kind, EdgeWorkSlot& work, EdgeClearanceCache& cache,
                     const ActorEdge& edge, const EdgeCandidate& candidate,
                     std::span<FaceCandidate> candidates) {
    if (!work.enabled) return;
    if ((candidate.flags & kind.required) != kind.required || (candidate.flags & kind.forbidden))
        return;
    const float height = checked(candidate.height);
    // The highest qualifying edge wins the row; on equal height the earlier edge stays.
    if (!(height > work.best_height && kind.height_min <= height && height <= kind.height_max))
        return;
    const EdgeVector n = edge_outward_normal(edge);
    float s = dot(candidate.facing, n);
    // The signs of facing and distance are turned so that positive means approaching from the
    // row's side: with flip 1 the actor is over the triangle and faces out across the edge, with
    // flip 0 it is outside and faces in.
    if (kind.flip == 0) s = checked(-s);
    s = clamp_unit(s);
    if (!(kind.facing_min <= s && s <= kind.facing_max)) return;
    const EdgeVector& v = candidate.to_actor;
    const float r = add(add(mul(v[0], v[0]), mul(v[1], v[1])), mul(v[2], v[2]));
    float o = mul(r, dot(v, n) <= 0.0f ? -1.0f : 1.0f);
    if (kind.flip == 1) o = checked(-o);
    if (!(kind.distance_min <= o && o <= kind.distance_max)) return;
    if (candidate.restricted && !kind.allow_restricted) return;
    std::uint32_t extra = 0;
    // The probe may turn normals in candidates, so running it before the tests above would change
    // what later probes see. Ladder edges skip it, which leaves the clearance columns of rows 7
    // and 8 without effect. Absent bits become flags: c = 0x10 adds 0x104.
    if (candidate.plain) {
        std::optional<std::uint32_t>& entry = cache[kind.flip ? 1 : 0];
        if (!entry) entry = edge_clearance_probe(candidate.anchor, n, edge.direction, candidates);
        const std::uint32_t c = *entry;
        if ((c & kind.clearance_required) != kind.clearance_required ||
            (c & kind.clearance_forbidden))
            return;
        if (!(c & 0x10)) extra |= 0x200;
        if (!(c & 0x04)) extra |= 0x100;
        if (!(c & 0x02)) extra |= 0x4;
    }
    work.found = 1;
    work.edge = edge;
    work.flags = candidate.flags | extra | (1u << kind.bit);
    work.outward = n;
    work.closest = candidate.closest;
    work.anchor = candidate.anchor;
    work.best_height = height;
    work.facing = s;
}

void publish_edge_slot(ActorEdgePresetSlot& slot, const EdgeWorkSlot& work,
                       const std::vector<std::vector<std::uint64_t>>& groups,
                       const std::vector<ActorEdge>& edges) {
    if (!work.found) {
        slot.published = 0;
        return;
    }
    // A slot that is already published keeps its edge, so published has to be cleared before a
    // detection that should replace it.
    if (!slot.enabled || slot.published) return;
    ActorEdgePresetSlot s = slot;
    s.edge = work.edge;
    s.facing = work.facing;
    std::uint32_t f = work.flags;
    const EdgeVector a = cross(kUp, work.outward);
    if (f & kSideRaised) f |= dot(sub(work.closest, work.anchor), a) < 0.0f ? 0x20000 : 0x10000;
    // Finds out whether the ledge goes on to either side. The winner is a copy without an index,
    // so its group is found by comparing identifying fields. Points 1.74 either way from the
    // anchor, along each member's own slope, are then tested: 0x400 reports the side against a,
    // 0x800 the side along it.
    if (f & 0x100) {
        for (const auto& group : groups) {
            bool holds = false;
            for (const std::uint64_t m : group) {
                if (m >= edges.size())
                    edge_detection_fail("Actor edges: group member outside the edge list");
                const ActorEdge& e = edges[m];
                if (e.triangle == work.edge.triangle && e.edge_number == work.edge.edge_number &&
                    e.geometry == work.edge.geometry && e.owner == work.edge.owner)
                    holds = true;
            }
            if (!holds) continue;
            for (const std::uint64_t m : group) {
                const ActorEdge& e = edges[m];
                EdgeVector v = scale(e.direction, 1.74f);
                if (dot(v, a) < 0.0f) v = negate(v);
                if (projects_inside(sub(work.anchor, v), e, a)) f |= 0x400;
                if (projects_inside(add(work.anchor, v), e, a)) f |= 0x800;
            }
            break;
        }
    }
    const EdgeVector inward = negate(work.outward);
    // Outward (0, -1, 0) gives side (1, 0, 0), back (0, 1, 0) and top (0, 0, 1), which is the
    // identity quaternion. Changes go into the copy s, so the throw below leaves the slot
    // untouched.
    const EdgeVector k = cross(inward, kUp);
    if (k[0] == 0.0f && k[1] == 0.0f && k[2] == 0.0f)
        edge_detection_fail(
            "Actor edge publish: vertical outward normal (00131c70 frame) is not native");
    const EdgeVector back = normalize(inward);
    const EdgeVector side = normalize(k);
    const EdgeVector top = cross(side, back);
    s.orientation = frame_quaternion(side, back, top);
    s.flags = f;
    s.anchor = work.anchor;
    s.published = 1;
    slot = s;
}

ActorEdgeDetection detect_actor_edges(const ActorEdgePresetState& state,
                                      const ActorEdgeDetectionInput& input,
                                      CollisionCandidateBatch& batch,
                                      const CollisionBytesResolver& geometry,
                                      const CollisionOwnerResolver& owner) {
    ActorEdgeDetection out;
    out.edges = gather_actor_edges(batch, geometry, owner);
    out.groups = group_actor_edges(out.edges);
    std::vector<FaceCandidate> working = batch.candidates;
    out.slots = state.slots;
    for (std::size_t i = 0; i < 9; ++i) {
        out.work[i].enabled = state.slots[i].enabled;
        out.work[i].best_height = kLowest;
    }
    ActorEdgeLadderSummary& summary = out.ladder;
    summary.ladder_high_z = kLowest;
    summary.ladder_low_z = kHighest;
    summary.ladder_top_z = checked(input.ladder_top_z);

    const bool ladder_mode = (input.control_flags & kLadderMode) != 0;
    const bool typing = !ladder_mode && !input.restricted && !input.ladder_blocked &&
                        checked(input.ladder_gate) <= 0.2f;
    const bool scoring =
        !ladder_mode && (input.action_state == 0 || (input.control_flags & kAnyAction));
    check(input.position);
    EdgeVector position = input.position;
    EdgeVector predicted = add(input.position, scale(input.velocity, 0.1f));
    EdgeVector axis{};
    if (ladder_mode) {
        const float e = checked(input.edge_weight);
        const float l = checked(input.ladder_weight);
        const float sum = add(e, l);
        const float t = sum == 0.0f ? 0.5f : div(l, sum);
        EdgeVector point =
            lerp(pose_translation(input.edge_pose), pose_translation(input.ladder_pose), t);
        point[3] = 1.0f;
        EdgeVector q = lerp(pose_rotation(input.edge_pose), pose_rotation(input.ladder_pose), t);
        const float sq =
            add(add(add(mul(q[0], q[0]), mul(q[1], q[1])), mul(q[2], q[2])), mul(q[3], q[3]));
        if (sq == 0.0f) edge_detection_fail("Actor ladder frame: zero blended quaternion");
        // The blend of two unit quaternions can be shorter than 1, and the formula below, which
        // yields the frame's y axis, holds only for a unit one.
        q = scale(q, div(1.0f, root(std::fabs(sq))));
        const float x2 = add(q[0], q[0]), y2 = add(q[1], q[1]), z2 = add(q[2], q[2]);
        axis = {sub(mul(y2, q[0]), mul(z2, q[3])), sub(sub(1.0f, mul(x2, q[0])), mul(z2, q[2])),
                add(mul(x2, q[3]), mul(y2, q[2])), 0.0f};
        position = predicted = point;
    }

    for (const ActorEdge& edge : out.edges) {
        if (std::fabs(checked(edge.direction[2])) > 0.707f) continue;
        const EdgeVector horizontal =
            normalize({edge.direction[0], edge.direction[1], 0.0f, edge.direction[3]});
        const bool plain = (edge.edge_kind & 1) == 0;
        const std::uint32_t type = edge.edge_kind & 0x0e;
        std::uint32_t flags = 0;
        float extension = 0.0f;
        if (!plain) {
            // All nine rows reject 0x41000, so a ladder edge can win only if its type and relative
            // height replace this value. The extension then lengthens it at both ends, so that an
            // actor beside a short edge still projects onto it: 2.5 turns 1 unit into 6.
            flags = 0x41000;
            if (typing) {
                const float l = sub(edge.start[2], input.position[2]);
                if (type == 6 && -0.75f < l && l < 0.75f) {
                    flags = 0x9000;
                    extension = 3.5f;
                } else if (type == 4 && 0.25f < l && l < 1.75f) {
                    flags = 0x5000;
                    extension = 2.0f;
                } else if (type == 2 && -0.75f < l && l < 0.75f) {
                    flags = 0x3000;
                    extension = 2.5f;
                }
            }
        }
        const EdgeVector a0 = sub(edge.start, scale(edge.direction, extension));
        const EdgeVector b0 = add(scale(edge.direction, extension), edge.end);
        const EdgeVector d = sub(b0, a0);
        const EdgeVector& reference = plain ? predicted : position;
        // The fraction z / v is measured horizontally, so p follows the edge's slope and need not
        // be the nearest point in 3D. For an edge from (0, 0, 0) to (4, 0, 2) and a reference at x
        // = 1, v is 4, z is 1 and p is (1, 0, 0.5). Rejecting v = 0 protects the division.
        float v = dot(horizontal, d);
        float z = dot(horizontal, sub(reference, a0));
        if (v < 0.0f) {
            v = checked(-v);
            z = checked(-z);
        }
        if (!(0.0f <= z && z <= v && v != 0.0f)) continue;
        const EdgeVector p = add(scale(d, div(z, v)), a0);

        if (scoring) {
            EdgeCandidate c;
            c.to_actor = {sub(input.position[0], p[0]), sub(input.position[1], p[1]), 0.0f,
                          sub(input.position[3], p[3])};
            c.closest = p;
            c.facing = input.facing;
            c.restricted = input.restricted;
            c.plain = plain ? 1 : 0;
            if (plain) {
                c.anchor = p;
                if (edge.edge_kind & 0x04) flags |= 0x10;
            } else {
                c.anchor = scale(add(edge.start, edge.end), 0.5f);
                // The raise of 7 fits the rows' height ranges: a type 6 edge level with the actor
                // gets height 7 and suits row 8, while a type 2 edge gets 0 and suits row 7.
                if (flags & (kSideRaised | kStepRaised)) c.anchor[2] = add(c.anchor[2], 7.0f);
            }
            c.flags = flags;
            c.height = sub(c.anchor[2], input.position[2]);
            // Needs to be new for each edge, since a probe result belongs to that edge's anchor
            // and normal.
            EdgeClearanceCache cache{};
            for (std::size_t i = 0; i < 9; ++i)
                score_edge_slot(kEdgeRequestKinds[i], out.work[i], cache, edge, c, working);
        }
        if (ladder_mode && !plain && std::fabs(dot(sub(edge.start, position), axis)) < 0.5f) {
            summary.ladder_high_z = std::max(summary.ladder_high_z, p[2]);
            summary.ladder_low_z = std::min(summary.ladder_low_z, p[2]);
            if (edge.edge_kind & 0x10) summary.ladder_marked = 1;
            const float a = sub(p[2], position[2]);
            // s is the height above a point 7 below the frame, so the second range picks up edges
            // near that lower point: p 7 below gives a = -7 and s = 0.
            const float s = add(7.0f, a);
            bool hand = false;
            if (-1.75f < a && a < 0.75f) {
                if (type == 2) summary.ladder_level = 1;
            } else if (-0.75f < s && s < 2.75f) {
                if (type == 4 && s < 1.75f) {
                    summary.ladder_step = 1;
                } else if (type == 6 && s < 1.75f) {
                    // A found top beats a found bottom in either order: it clears the bottom flag
                    // here, and the type 8 branch is closed once ladder_top_found is set.
                    summary.ladder_bottom_found = 0;
                    summary.ladder_top_found = 1;
                    summary.ladder_top_z = p[2];
                    hand = true;
                } else if (type == 8 && s < 0.75f && !summary.ladder_top_found) {
                    summary.ladder_bottom_found = 1;
                    hand = true;
                }
            }
            if (hand) {
                switch ((edge.edge_kind >> 5) & 3) {
                    case 0:
                        summary.ladder_hand_none = 1;
                        break;
                    case 1:
                        summary.ladder_hand_a = 1;
                        break;
                    case 2:
                        summary.ladder_hand_b = 1;
                        break;
                    default:
                        summary.ladder_hand_a = summary.ladder_hand_b = 1;
                        break;
                }
            }
        }
    }
    for (std::size_t i = 0; i < 9; ++i)
        publish_edge_slot(out.slots[i], out.work[i], out.groups, out.edges);
    if (input.action_state == 9) {
        // If no ladder edge was recorded, the high and low values are still the extreme floats and
        // both tests give 1.
        const float top = checked(input.ladder_pose[6]);
        summary.ladder_at_top = sub(summary.ladder_high_z, top) < 0.5f ? 1 : 0;
        summary.ladder_near_top = sub(add(7.0f, summary.ladder_low_z), top) > -0.5f ? 1 : 0;
    }
    // The caller's candidates take over the turned normals only here, so a throw while scoring or
    // publishing leaves them as they were.
    batch.candidates = std::move(working);
    return out;
}

void apply_edge_detection(ActorEdgePresetState& state, const ActorEdgeDetection& detection) {
    state.slots = detection.slots;
    state.ladder = detection.ladder;
    if (detection.slots[6].published) state.slot6_direction = detection.slots[6].edge.direction;
}

}  // namespace tovik
