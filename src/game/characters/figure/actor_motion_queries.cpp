/*
 * Answers questions about playing motions by scanning the active motion records, the player's
 * groups and the graph's nodes, keeping no state between calls. The weight query pairs each active
 * motion with its first matching group; the phase query looks at the last active motion alone,
 * then runs the weight query for the same group id. The endpoint query finds a leaf by name, turns
 * one edge of its range into a frame coordinate and blends the root keys of two frames. Malformed
 * input throws std::runtime_error, while an ordinary miss gives zero, a default or an empty
 * optional.
 */
#include "actor_motion_queries.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace tovik {
namespace {

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Lets both matchers share one membership check while each query still reports a failure in its
// own words.
struct GroupMessages {
    const char* invalid_member;
    const char* not_leaf;
};

constexpr GroupMessages kMetricMessages{"Invalid navigation group member",
                                        "Navigation metric group member is not a leaf"};
constexpr GroupMessages kGaitMessages{"Gait sample: invalid group member (00198e00)",
                                      "Gait sample: group member is not a leaf (00198e00)"};

// Code here reads `node.leaf` only after this test has passed.
bool is_leaf(const AnimationGraphNode& node) {
    const auto kind = static_cast<AnimationGraphNodeKind>(node.kind);
    return kind == AnimationGraphNodeKind::leaf || kind == AnimationGraphNodeKind::controlled_leaf;
}

// The group id of a single-member group's node, checked; empty for any other
// member count.
std::optional<std::int32_t> single_member_group(const AnimationPlayerGroup& group,
                                                const AnimationGraph& graph,
                                                const GroupMessages& messages) {
    // An empty group also leaves here, so both callers then compare the group's own `group_id`.
    if (group.contributions.size() != 1) return std::nullopt;
    const std::uint64_t member = group.contributions.front().node;
    if (member >= graph.nodes().size()) fail(messages.invalid_member);
    const AnimationGraphNode& node = graph.nodes()[member];
    if (!is_leaf(node)) fail(messages.not_leaf);
    return node.leaf.group;
}

// A group query (`by_node` false) matches a lone leaf by the leaf's group id and any other group
// by `group_id`. A node query matches only a lone leaf whose id is -1, and then needs both the
// same node index and -1 as the query's group.
bool metric_match(const AnimationPlayerGroup& group, const ControllerRecord& motion,
                  const AnimationGraph& graph, const NavigationQuery& query) {
    // Tested before the membership check, so a malformed group that belongs to another motion
    // cannot make this query throw.
    if (group.host_key != motion.id) return false;
    const std::optional<std::int32_t> id = single_member_group(group, graph, kMetricMessages);
    if (!id) return !query.by_node && group.group_id == query.group;
    if (*id != -1) return !query.by_node && *id == query.group;
    return query.by_node && group.contributions.front().node == query.node && query.group == -1;
}

// Accepts the same groups as metric_match does for a group query, so phase and weight are drawn
// from the same candidates. Asking for -1 never matches a lone leaf without a group.
bool gait_match(const AnimationPlayerGroup& group, const ControllerRecord& motion,
                const AnimationGraph& graph, std::int32_t wanted) {
    if (group.host_key != motion.id) return false;
    const std::optional<std::int32_t> id = single_member_group(group, graph, kGaitMessages);
    if (!id) return group.group_id == wanted;
    return *id != -1 && *id == wanted;
}

// Zero needs its own test because std::isnormal is false for it. NaN, infinities and subnormal
// values throw.
float navigation_checked(float value) {
    if (!std::isfinite(value) || (value != 0.0f && !std::isnormal(value)))
        fail("Actor navigation value outside finite normal-or-zero domain");
    return value;
}

constexpr const char* kPlacementDomain =
    "Actor motion placement outside finite normal-or-zero domain";

// Wrapped around single operations so that the first bad intermediate throws: 1e-30 x 1e-10 lands
// in the subnormal range and fails here.
float placed(float value) {
    if (!std::isfinite(value) || (value != 0.0f && !std::isnormal(value))) fail(kPlacementDomain);
    return value;
}

// next x d + current - current x d, every step checked.
float between(float current, float next, float d) {
    // With current 2, next 6 and d 0.25 this gives 1.5 + 2 - 0.5 = 3. The order of the steps fixes
    // the rounding, so a rearranged formula can differ in the last bits.
    return placed(placed(placed(next * d) + current) - placed(current * d));
}

}  // namespace

float navigation_metric(std::span<const ControllerRecord> active,
                        std::span<const AnimationPlayerGroup> groups, const AnimationGraph& graph,
                        const NavigationQuery& query) {
    // Bounds the nested scan below to 256 x 4096 group tests.
    if (active.size() > kNavigationMaxMotions || groups.size() > kNavigationMaxGroups)
        fail("Actor navigation metric exceeds bounded container extent");
    float sum = 0.0f;
    for (const ControllerRecord& motion : active) {
        for (const AnimationPlayerGroup& group : groups) {
            if (!metric_match(group, motion, graph, query)) continue;
            const float weight = navigation_checked(group.weight);
            if (weight < 0.0f) fail("Negative navigation group weight");
            sum = navigation_checked(sum + weight);
            // Later groups of the same motion are ignored: weights 0.5 and 0.25 add 0.5, not 0.75.
            // A motion without a match adds nothing, and the total is not clamped to 1.
            break;
        }
    }
    return sum;
}

GaitSample gait_sample(std::span<const ControllerRecord> active,
                       std::span<const AnimationPlayerGroup> groups, const AnimationGraph& graph,
                       std::int32_t group) {
    // `active.back()` below needs at least one record.
    if (active.empty()) fail("Gait sample: no active motion record (00198e90)");
    GaitSample sample;
    for (const AnimationPlayerGroup& candidate : groups) {
        // Without a match the loop simply ends and `sample.value` keeps its default.
        if (!gait_match(candidate, active.back(), graph, group)) continue;
        sample.value = candidate.clock.phase;
        break;
    }
    // This sums over all active motions, so the metric can be above zero although the last motion
    // gave no phase.
    sample.metric = navigation_metric(active, groups, graph, NavigationQuery{0, false, group});
    return sample;
}

bool has_gait_group(const AnimationGraph& graph, std::int32_t group) {
    for (const AnimationGraphNode& node : graph.nodes())
        if (is_leaf(node) && node.leaf.group == group) return true;
    return false;
}

std::optional<MotionEndpointPlacement> motion_endpoint_placement(const AnimationGraph& graph,
                                                                 const AnimationClipLibrary& clips,
                                                                 std::string_view name, bool end) {
    const AnimationGraphNode* found = nullptr;
    for (const AnimationGraphNode& node : graph.nodes()) {
        if (node.name != name) continue;
        // The scan runs on after the first hit to find this case; a duplicate name throws even
        // when neither node is a leaf.
        if (found) fail("Ambiguous actor motion registry key");
        found = &node;
    }
    if (!found || !is_leaf(*found)) return std::nullopt;
    const auto entry = clips.find(found->leaf.key);
    if (entry == clips.end()) return std::nullopt;
    const AnimationClip& clip = entry->second;

    const std::uint32_t w = clip.intervals;
    // The frame indexes below rely on this extent: a looping clip uses 0..w-1, any other clip
    // 0..w.
    if (clip.bones < 1 || clip.bones > 32 || w == 0 ||
        clip.frames.size() != clip_frame_count(w, clip.loops) || clip.frames.size() > 10000)
        fail("Actor motion endpoint clip extent is malformed");

    // A forward leaf ends at its range end; a reversed one starts there.
    const GraphLeaf& leaf = found->leaf;
    const bool forward = !leaf.reverse;
    // For a range of 0.2 to 0.8, a forward leaf ends at 0.8 and starts at 0.2; a reversed one ends
    // at 0.2 and starts at 0.8.
    const float fraction = end == forward ? leaf.range_end : leaf.range_start;
    if (!std::isfinite(fraction)) fail(kPlacementDomain);
    if (fraction < 0.0f) fail("Actor motion endpoint has negative frame coordinate");

    const float frames = static_cast<float>(w);
    float k = placed(frames * fraction);
    std::uint32_t current = 0;
    std::uint32_t next = 0;
    if (clip.loops) {
        // With 10 intervals, 23.5 wraps to 13.5 and then 3.5, and exactly 10 wraps to 0. The limit
        // also stops a coordinate so large that subtracting no longer changes it.
        for (int rounds = 0; k >= frames; ++rounds) {
            if (rounds == 4096) fail("Actor motion endpoint wrap limit");
            k = placed(k - frames);
        }
        current = static_cast<std::uint32_t>(std::trunc(k));
        // The last interval blends back into frame 0: with w = 10 and k = 9.5, frames 9 and 0 are
        // mixed half and half.
        next = current + 1 == w ? 0 : current + 1;
    } else {
        // A position past the end holds the last frame: k = w gives current = next = w and d = 0.
        k = std::min(frames, k);
        current = static_cast<std::uint32_t>(std::trunc(k));
        next = current < w ? current + 1 : current;
    }
    const float d = placed(k - std::trunc(k));

    const ClipFrame& a = clip.frames[current];
    const ClipFrame& b = clip.frames[next];
    if (a.keys.size() != clip.bones || b.keys.size() != clip.bones)
        fail("Actor motion endpoint frame bones are malformed");
    // Bit 0 of each mask stands for bone 0. Both frames must agree with it, so a blend never mixes
    // a present channel with an absent one.
    const bool translated = (clip.translation_mask & 1u) != 0;
    const bool rotated = (clip.rotation_mask & 1u) != 0;
    for (const ClipFrame* frame : {&a, &b}) {
        if (frame->keys[0].has_translation != translated || frame->keys[0].has_rotation != rotated)
            fail("Actor motion endpoint root channels disagree with masks");
    }

    // A channel the clip does not animate keeps the placement's default.
    MotionEndpointPlacement placement;
    if (translated) {
        for (int i = 0; i < 3; ++i)
            placement.translation[i] =
                between(a.keys[0].translation[i], b.keys[0].translation[i], d);
    }
    // Components are blended directly and then normalised, with no sign flip between the keys.
    // Keys (0,0,0,1) and (0,0,0,-1) at d = 0.5 therefore sum to zero and throw instead of being
    // divided by zero.
    if (rotated) {
        Float4 q{};
        for (int i = 0; i < 4; ++i) q[i] = between(a.keys[0].rotation[i], b.keys[0].rotation[i], d);
        float length = 0.0f;
        for (float c : q) length = placed(length + placed(c * c));
        if (!(length > 0.0f)) fail("Actor motion endpoint quaternion cancels to zero");
        const float inverse = placed(1.0f / std::sqrt(std::fabs(length)));
        for (int i = 0; i < 4; ++i) placement.rotation[i] = placed(q[i] * inverse);
    }
    return placement;
}

}  // namespace tovik
