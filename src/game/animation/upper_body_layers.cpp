/*
 * Builds the fixed node and state tables of the upper-body pose and runs the layers that turn clip
 * keys and the caller's pose into output rotations. The node records carry the data between
 * layers: the clip layer writes the key rotations and positions, the weight layer the modes and
 * weights, the compose layer reads both and writes local and world transforms, and the output
 * layer picks one stored rotation per node. The layers therefore run in that order on the same
 * records. The clip and compose layers walk the nodes by rising index and build on the parent's
 * result, so a parent needs a lower index than its children.
 */
#include "upper_body_layers.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "aim_arithmetic.h"
#include "upper_body_kernels.h"

namespace tovik {

namespace {

// Rows are picked by StateRow::modes, columns by node. compose_upper_body reads the values so: 0
// leaves the node alone, 1 updates only its world position, 2 takes the pose rotation, 3 and 4
// take the clip rotation, and 5 blends the two by weight within the swing limit.
constexpr std::array<std::array<std::uint8_t, kUpperBodyNodeCount>, 10> kComposeRows = {{
    {2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 0, 2, 1, 0, 2, 0, 1, 0, 0, 0, 0},
    {2, 2, 2, 2, 2, 2, 2, 2, 0, 3, 0, 2, 1, 0, 3, 0, 1, 0, 0, 0, 0},
    {5, 2, 5, 2, 2, 5, 2, 2, 5, 5, 5, 2, 1, 5, 5, 0, 1, 5, 0, 5, 0},
    {2, 2, 5, 2, 2, 5, 2, 2, 5, 5, 5, 2, 1, 5, 5, 4, 1, 5, 4, 5, 4},
    {5, 2, 5, 2, 2, 5, 2, 2, 5, 5, 5, 2, 1, 4, 5, 4, 1, 4, 4, 4, 4},
    {5, 2, 5, 2, 2, 5, 2, 2, 5, 5, 5, 2, 1, 4, 5, 4, 1, 4, 4, 4, 4},
    {2, 2, 5, 2, 2, 5, 2, 2, 5, 5, 5, 2, 1, 4, 5, 4, 1, 4, 4, 4, 4},
    {2, 2, 5, 2, 2, 5, 2, 2, 3, 5, 3, 2, 1, 4, 5, 4, 1, 4, 4, 4, 4},
    {2, 2, 2, 2, 2, 2, 2, 2, 0, 5, 5, 2, 1, 0, 5, 4, 1, 0, 4, 0, 4},
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 2, 1, 4, 0, 4, 1, 4, 4, 4, 4},
}};

// These numbers are a different code from the compose modes: 1 keeps the pose rotation, 2 takes
// the clip rotation, 3 the composed local rotation and 4 the solver target. A 2 here means the
// clip, while a 2 in the compose table means the pose.
constexpr std::array<std::array<std::uint8_t, kUpperBodyNodeCount>, 10> kOutputRows = {{
    {1, 4, 1, 4, 4, 1, 4, 4, 1, 4, 1, 4, 4, 1, 4, 1, 4, 1, 1, 1, 1},
    {1, 4, 1, 4, 4, 1, 4, 4, 2, 4, 2, 4, 4, 2, 4, 2, 4, 2, 2, 2, 2},
    {3, 4, 3, 4, 4, 3, 4, 4, 3, 4, 3, 4, 4, 3, 4, 2, 4, 3, 2, 3, 2},
    {1, 4, 3, 4, 4, 3, 4, 4, 3, 4, 3, 4, 4, 3, 4, 4, 4, 3, 4, 3, 4},
    {3, 4, 3, 4, 4, 3, 4, 4, 3, 4, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {3, 4, 3, 4, 4, 3, 4, 4, 3, 4, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {1, 4, 3, 4, 4, 3, 4, 4, 3, 4, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {1, 4, 3, 4, 4, 3, 4, 4, 3, 4, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {1, 4, 1, 4, 4, 1, 4, 4, 1, 4, 3, 4, 4, 1, 4, 4, 4, 1, 4, 1, 4},
    {1, 4, 1, 4, 4, 1, 4, 4, 1, 1, 1, 4, 4, 4, 1, 4, 4, 4, 4, 4, 4},
}};

// A weight counts only where the node's compose mode blends by weight: 0 keeps the pose, 1 takes
// the clip. In the states that use these rows, each -1 falls on a node with compose mode 4, which
// ignores it.
constexpr std::array<std::array<float, kUpperBodyNodeCount>, 11> kWeightRows = {{
    {0.2f, 0, 0.45f, 0, 0, 0.7f, 0, 0, 1, 0.85f, 1, 0, 0, -1, 1, -1, 0, -1, -1, 0, 0},
    {0.2f, 0, 0.6f, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, -1, 1, -1, 0, -1, -1, 0, 0},
    {1, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
    {0, 0, 0.2f, 0, 0, 0.4f, 0, 0, 0.4f, 0.7f, 1, 0, 0, 0.4f, 1, -1, 0, 0.4f, -1, 0.4f, 0},
    {0, 0, 0.2f, 0, 0, 0.4f, 0, 0, 1, 0.7f, 1, 0, 0, -1, 1, -1, 0, -1, -1, 0, 0},
    {0, 0, 0.2f, 0, 0, 0.4f, 0, 0, 0.4f, 0.7f, 0.7f, 0, 0, 0.4f, 0.7f, 0, 0, 0.4f, 0, 0.4f, 0},
    {0.5f, 0, 0.84f, 0, 0, 1, 0, 0, 0.4f, 1, 1, 0, 0, 0.4f, 1, 0, 0, 0.4f, 0, 0.4f, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0.7f, 1, 0, 0, 0, 1, -1, 0, 0, -1, 0, 0},
    {},
    {},
    {},
}};

// Per state: mode A row, mode B row, weight row and the four flag bytes.
struct StateRow {
    // One index picks the row in both the compose and the output table, so the two tables must
    // keep the same row order. State 5, {6, 4, ...}, takes row 6 of each and weight row 4.
    std::uint8_t modes;
    std::uint8_t weights;
    std::array<std::uint8_t, 4> flags;
};

constexpr std::array<StateRow, kUpperBodyStateCount> kStateRows = {{
    {0, 9, {0, 0, 0, 0}},   // 0
    {0, 9, {0, 0, 0, 0}},   // 1
    {3, 3, {1, 1, 0, 1}},   // 2
    {4, 0, {1, 1, 1, 1}},   // 3
    {3, 3, {1, 1, 0, 1}},   // 4
    {6, 4, {1, 1, 1, 1}},   // 5
    {3, 3, {1, 1, 0, 1}},   // 6
    {3, 3, {0, 1, 0, 1}},   // 7
    {4, 0, {1, 1, 1, 1}},   // 8
    {4, 1, {1, 1, 1, 1}},   // 9
    {4, 0, {1, 1, 1, 1}},   // 10
    {4, 1, {1, 1, 1, 1}},   // 11
    {5, 2, {1, 1, 1, 1}},   // 12
    {7, 8, {0, 0, 1, 1}},   // 13
    {7, 8, {0, 0, 1, 1}},   // 14
    {7, 8, {0, 0, 1, 1}},   // 15
    {5, 2, {1, 0, 1, 1}},   // 16
    {2, 5, {0, 0, 0, 0}},   // 17
    {2, 5, {0, 0, 0, 0}},   // 18
    {2, 5, {0, 0, 0, 0}},   // 19
    {2, 5, {0, 0, 0, 0}},   // 20
    {1, 8, {0, 0, 0, 0}},   // 21
    {2, 6, {0, 1, 0, 0}},   // 22
    {8, 7, {1, 1, 0, 1}},   // 23
    {9, 10, {0, 0, 1, 1}},  // 24
}};

std::array<UpperBodyState, kUpperBodyStateCount> build_states() {
    std::array<UpperBodyState, kUpperBodyStateCount> states{};
    for (std::size_t i = 0; i < kUpperBodyStateCount; ++i) {
        states[i].compose_modes = kComposeRows[kStateRows[i].modes];
        states[i].output_modes = kOutputRows[kStateRows[i].modes];
        states[i].weights = kWeightRows[kStateRows[i].weights];
        states[i].flags = kStateRows[i].flags;
    }
    return states;
}

std::array<UpperBodyNodeTemplate, kUpperBodyNodeCount> build_templates() {
    // Limits are 1 / sin^2 of half the largest swing: 14.9282 belongs to 15 degrees, so a swing of
    // 30, 6.82843 to a swing of 45, 2 to 90 and 1 to 180. Each row below holds limits, rest
    // rotation (x, y, z, w), keyed and own_rotation, in node order. A rest of (0.573576, 0, 0,
    // 0.819152) is a turn of 70 degrees about x.
    constexpr float a = 2.42028f, b = 2.6984f, c = 11.059f, d = 14.9282f, e = 8.54863f;
    constexpr float f = 5.59891f, g = 6.82843f, h = 1.70409f;
    return {{
        {{1, 1, 1, 0}, {0, 0, 0, 1}, 1, 0},
        {{a, b, c, 0}, {0.573576f, 0, 0, 0.819152f}, 0, 1},
        {{d, e, f, 0}, {-0.130526f, 0, 0, 0.991445f}, 1, 0},
        {{a, b, c, 0}, {0.573576f, 0, 0, 0.819152f}, 0, 1},
        {{a, b, c, 0}, {-0.642788f, 0, 0, 0.766044f}, 0, 1},
        {{d, d, f, 0}, {-0.130526f, 0, 0, 0.991445f}, 1, 1},
        {{a, b, c, 0}, {-0.642788f, 0, 0, 0.766044f}, 0, 1},
        {{g, d, d, 0}, {0, 0, 0, 1}, 0, 1},
        {{d, c, c, 0}, {0, 0, 0, 1}, 1, 1},
        {{g, g, g, 0}, {0, 0, 0, 1}, 1, 1},
        {{d, c, c, 0}, {0, 0, 0, 1}, 1, 1},
        {{g, d, d, 0}, {0, 0, 0, 1}, 0, 1},
        {{2, d, d, 0}, {0, 0, 0, 1}, 0, 1},
        {{h, h, h, 0}, {-0.0151344f, -0.0858316f, -0.172987f, 0.98106f}, 1, 1},
        {{g, g, g, 0}, {0, 0, 0, 1}, 1, 1},
        {{h, h, h, 0}, {-0.0151344f, 0.0858316f, 0.172987f, 0.98106f}, 1, 1},
        {{2, d, d, 0}, {0, 0, 0, 1}, 0, 1},
        {{2, 2, 2, 0}, {-0.0f, 0.40558f, -0.40558f, 0.819152f}, 1, 1},
        {{2, 2, 2, 0}, {0, -0.40558f, 0.40558f, 0.819152f}, 1, 1},
        {{2, 2, f, 0}, {0.382683f, 0, 0, 0.92388f}, 1, 1},
        {{2, 2, f, 0}, {0.382683f, 0, 0, 0.92388f}, 1, 1},
    }};
}

void check_counts(std::size_t nodes, std::size_t poses, const char* text) {
    // Fewer than 21 nodes are accepted as long as the poses match; more would run past the
    // per-node tables.
    if (nodes != poses || nodes > kUpperBodyNodeCount) raise_pose_error(text);
}

bool blends_by_weight(std::uint8_t mode) {
    return mode == 5 || mode == 6;
}

// Reads `count` floats at `index`, which must lie inside the clip.
Float4 read_key(std::span<const float> keys, std::int32_t index, std::size_t count) {
    // The sign test has to come before the cast: an index of -1 would wrap, and adding a count of
    // 3 would give 2, which passes the size test.
    if (index < 0 || static_cast<std::size_t>(index) + count > keys.size()) {
        raise_pose_error("001d6120 reads a key outside the clip");
    }
    Float4 key{};
    for (std::size_t i = 0; i < count; ++i) key[i] = keys[static_cast<std::size_t>(index) + i];
    return key;
}

void check_inside(std::span<const float> keys, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) + 1 > keys.size()) {
        raise_pose_error("001d6120 reads a key outside the clip");
    }
}

bool is_zero_bits(float v) {
    // Dropping the sign bit makes -0 count as zero too.
    return (std::bit_cast<std::uint32_t>(v) & 0x7FFFFFFFu) == 0;
}

}  // namespace

const std::array<UpperBodyNodeTemplate, kUpperBodyNodeCount>& upper_body_node_templates() {
    static const std::array<UpperBodyNodeTemplate, kUpperBodyNodeCount> templates =
        build_templates();
    return templates;
}

const std::array<UpperBodyState, kUpperBodyStateCount>& upper_body_states() {
    static const std::array<UpperBodyState, kUpperBodyStateCount> states = build_states();
    return states;
}

const UpperBodyState& upper_body_state(std::uint32_t state) {
    if (state >= kUpperBodyStateCount) raise_pose_error("001ce080 state out of range");
    return upper_body_states()[state];
}

std::array<std::int32_t, kUpperBodyNodeCount> upper_body_parents(
    const std::array<std::uint8_t, kUpperBodyNodeCount>& bytes) {
    std::array<std::int32_t, kUpperBodyNodeCount> parents{};
    for (std::size_t i = 0; i < kUpperBodyNodeCount; ++i) {
        parents[i] = bytes[i] == 255 ? -1 : bytes[i];
    }
    return parents;
}

std::array<UpperBodyNode, kUpperBodyNodeCount> make_upper_body_nodes(
    const std::array<std::int32_t, kUpperBodyNodeCount>& parents) {
    std::array<UpperBodyNode, kUpperBodyNodeCount> nodes{};
    const auto& templates = upper_body_node_templates();
    for (std::size_t i = 0; i < kUpperBodyNodeCount; ++i) {
        const UpperBodyNodeTemplate& t = templates[i];
        nodes[i].limits = t.limits;
        nodes[i].rest = t.rest;
        // The conjugate inverts the rest rotation because the template quaternions have unit
        // length, up to rounding.
        nodes[i].inverse_rest = {-t.rest[0], -t.rest[1], -t.rest[2], t.rest[3]};
        nodes[i].keyed = t.keyed;
        nodes[i].own_rotation = t.own_rotation;
        nodes[i].parent = parents[i];
    }
    return nodes;
}

// Each call consumes one node, so callers must call it once per node in index order. The keys of a
// node lie translation first, then rotation, and a node whose mask bit is clear occupies no floats
// and gets the default: zero translation, identity rotation.
ClipKey read_clip_keys(ClipKeyCursor& cursor) {
    ClipKey key;
    // Past the limit the default key is returned and the cursor stays put, so further calls are
    // harmless.
    if (cursor.current_node >= cursor.node_limit) return key;
    // All progress is made on a copy and stored only at the end, so a read that throws leaves the
    // caller's cursor where it was.
    ClipKeyCursor next = cursor;
    const std::int32_t node = next.current_node;
    // Shifting by a negative count or by 32 or more is undefined, so nodes outside 0..31 get an
    // empty bit and count as having no keys.
    const std::uint32_t bit = node >= 0 && node < 32 ? 1u << node : 0u;
    if ((next.translation_mask & bit) != 0) {
        Float4 a = read_key(next.keys, next.key_a, 3);
        Float4 b = read_key(next.keys, next.key_b, 3);
        a[3] = b[3] = 0.0f;
        // Height is the third component; the first two are cleared in both keys, so the blend
        // cannot bring them back.
        if (node == 0 && next.root_height_only != 0) a[0] = a[1] = b[0] = b[1] = 0.0f;
        key.translation = pose_lerp3(a, b, next.t);
        // A translation key fills four floats although only three are read. A node with both keys
        // moves each index by 8.
        next.key_a += 4;
        next.key_b += 4;
    }
    if ((next.rotation_mask & bit) != 0) {
        // The first rotation key is passed over and the four floats after it are read as node 0's
        // rotation, so the rotation part moves each index by 8 instead of 4.
        if (node == 0 && next.skip_root_rotation != 0) {
            next.key_a += 4;
            next.key_b += 4;
            check_inside(next.keys, next.key_a);
            check_inside(next.keys, next.key_b);
        }
        const Float4 a = read_key(next.keys, next.key_a, 4);
        const Float4 b = read_key(next.keys, next.key_b, 4);
        key.rotation = pose_nlerp(a, b, next.t);
        next.key_a += 4;
        next.key_b += 4;
    }
    next.current_node += 1;
    cursor = next;
    return key;
}

// Fills the key fields of the keyed nodes from one clip or a blend of two. With both clips
// inactive nothing is written and the nodes keep their earlier key fields.
void apply_clip_keys(ClipKeyCursor& a, ClipKeyCursor& b, float raw_factor, float smoothed,
                     const Float4& root_rotation, std::span<UpperBodyNode> nodes,
                     std::span<const UpperBodyPose> poses) {
    if (a.active == 0 && b.active == 0) return;
    check_counts(nodes.size(), poses.size(), "001d6120 node count");
    // raw_factor only decides whether to blend; smoothed sets the amount. With both clips active
    // and raw_factor at 0, clip a plays alone and b's cursor does not move.
    const bool blending = raw_factor > 0.0f && a.active != 0 && b.active != 0;
    ClipKeyCursor& single = a.active != 0 ? a : b;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        UpperBodyNode& node = nodes[i];
        Float4 rotation{}, translation{};
        if (blending) {
            // Keys are read before the keyed test because the cursor must step past the keys of
            // nodes that don't take them; otherwise each later node would read its neighbour's
            // keys.
            ClipKey ka = read_clip_keys(a);
            ClipKey kb = read_clip_keys(b);
            if (node.keyed == 0) continue;
            // q and -q are the same rotation, but blending across the two signs takes the long way
            // round. Bringing both keys to the side of the rest rotation avoids a mix of signs.
            pose_align_hemisphere(ka.rotation, node.rest);
            pose_align_hemisphere(kb.rotation, node.rest);
            rotation = pose_nlerp(ka.rotation, kb.rotation, smoothed);
            translation = pose_lerp3(ka.translation, kb.translation, smoothed);
        } else {
            const ClipKey k = read_clip_keys(single);
            if (node.keyed == 0) continue;
            rotation = k.rotation;
            translation = k.translation;
        }
        const UpperBodyPose& pose = poses[i];
        // Clip translations are relative to the node's fixed offset from its parent, so the offset
        // is added before the point is placed.
        for (int c = 0; c < 3; ++c) translation[c] = pose_add(translation[c], pose.offset[c]);
        translation[3] = 1.0f;
        node.key_rotation = rotation;
        node.key_frame_rotation = rotation;
        if (i == 0) {
            // Only the accumulated rotation and the position take root_rotation; key_rotation
            // stays the bare clip rotation that later layers use as a local one.
            node.key_frame_rotation = pose_quat_mul(root_rotation, rotation);
            node.key_position = pose_rotate(root_rotation, translation);
            continue;
        }
        if (node.parent < 0 || static_cast<std::size_t>(node.parent) >= nodes.size()) {
            raise_pose_error("001d6120 node without a parent entry");
        }
        // The parent's key frame must already be written in this pass. An unkeyed parent was
        // skipped above, so its children build on whatever frame it held before.
        const UpperBodyNode& parent = nodes[static_cast<std::size_t>(node.parent)];
        node.key_frame_rotation = pose_quat_mul(parent.key_frame_rotation, rotation);
        node.key_position =
            pose_transform_point(parent.key_frame_rotation, parent.key_position, translation);
    }
}

// Stores both modes and one weight per node for compose_upper_body, which must run afterwards with
// the same smoothed value.
void blend_state_weights(const UpperBodyState& from, const UpperBodyState& to, float smoothed,
                         std::span<UpperBodyNode> nodes) {
    const float rest = pose_sub(1.0f, smoothed);
    const std::size_t count = std::min(nodes.size(), kUpperBodyNodeCount);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t mf = from.compose_modes[i], mt = to.compose_modes[i];
        const float wf = std::max(from.weights[i], 0.0f);
        const float wt = std::max(to.weights[i], 0.0f);
        float weight = 0.0f;
        // When both states weight the node, the weights are mixed: node 9 going from state 2 (0.7)
        // to state 12 (1) at smoothed 0.25 gets 0.25 * 1 + 0.75 * 0.7 = 0.775. When only one does,
        // its weight is kept whole, because the compose layer does the fading between different
        // modes.
        if (smoothed > 0.0f && blends_by_weight(mf) && blends_by_weight(mt)) {
            weight = pose_add(pose_raw_mul(wt, smoothed), pose_mul(rest, wf));
        } else if (blends_by_weight(mf)) {
            weight = wf;
        } else if (blends_by_weight(mt)) {
            weight = wt;
        }
        nodes[i].weight = weight;
        nodes[i].mode_from = mf;
        nodes[i].mode_to = mt;
    }
}

// Only states 12 and 16 use the hand point. Moving into one of them slides from the default point
// to the hand point, moving out slides back, and between the two the point stays on the hand.
// Without either there is no point to report.
std::optional<Float4> blend_hand_point(std::uint32_t from_state, std::uint32_t to_state,
                                       float smoothed, const Float4& hand_point,
                                       const Float4& default_point) {
    auto holds = [](std::uint32_t state) { return state == 12 || state == 16; };
    if (!holds(from_state) && !holds(to_state)) return std::nullopt;
    const Float4& a = holds(from_state) ? hand_point : default_point;
    const Float4& b = holds(to_state) ? hand_point : default_point;
    Float4 point = pose_lerp3(a, b, smoothed);
    point[3] = 1.0f;
    return point;
}

// Chooses each node's local rotation and chains it onto the parent's world transform. Parents must
// be composed first, since their world fields are read here.
void compose_upper_body(std::span<UpperBodyNode> nodes, std::span<const UpperBodyPose> poses,
                        float smoothed, const Float4& root_rotation) {
    check_counts(nodes.size(), poses.size(), "001d5730 node count");
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        UpperBodyNode& node = nodes[i];
        const UpperBodyPose& pose = poses[i];
        // The higher mode of the two states rules: 2 and 5 give 5. The lower one returns below, as
        // the rotation to fade from or to.
        const std::uint8_t m = std::max(node.mode_from, node.mode_to);
        // The node keeps its earlier world transform, and its children still build on that.
        if (m == 0) continue;
        if (node.parent >= static_cast<std::int32_t>(nodes.size())) {
            raise_pose_error("001d5730 parent outside the model");
        }
        const bool has_parent = node.parent >= 0;
        Float4 parent_rotation = kPoseIdentity;
        Float4 parent_position{};
        if (has_parent) {
            parent_rotation = nodes[static_cast<std::size_t>(node.parent)].world_rotation;
            parent_position = nodes[static_cast<std::size_t>(node.parent)].world_position;
        }
        if (m == 2) {
            node.local = pose.rotation;
        } else if (m == 3 || m == 4) {
            node.local = node.key_rotation;
        } else if (m == 5 || m == 6) {
            // The clip rotation was accumulated along the clip's own chain. Undoing the composed
            // parent rotation gives the local rotation that restores the clip's orientation even
            // where the parent was posed differently.
            const Float4 back = pose_conjugate(parent_rotation);
            Float4 k =
                has_parent ? pose_quat_mul(back, node.key_frame_rotation) : node.key_frame_rotation;
            // r is only a sign reference for k below; its rotation never enters the blend.
            Float4 r =
                node.own_rotation != 0 ? pose.output_rotation : pose_quat_mul(back, root_rotation);
            // Measuring all three from the rest rotation centres the swing limit on the rest pose;
            // the multiplication by rest at the end turns the result back into a local rotation.
            k = pose_quat_mul(node.inverse_rest, k);
            r = pose_quat_mul(node.inverse_rest, r);
            const Float4 current = pose_quat_mul(node.inverse_rest, pose.rotation);
            pose_align_hemisphere(k, r);
            // Weight 0 gives the pose rotation and 1 the clip rotation. The limit is applied at
            // any weight, so even a pure pose rotation can be clamped.
            const Float4 blended = pose_nlerp(current, k, node.weight);
            node.local = pose_quat_mul(node.rest, pose_limit_swing(blended, node.limits).first);
        }
        // Fades between states whose modes differ. A ruling mode of 4 is left out, so such a node
        // takes the clip rotation at once, and a lower mode of 0 or 1 has no rotation to fade
        // with.
        if (m == 3 || m == 5) {
            const std::uint8_t n = std::min(node.mode_from, node.mode_to);
            if (n != m && n >= 2 && n <= 4) {
                const Float4& other = n == 2 ? pose.rotation : node.key_rotation;
                // x is the share of the ruling mode's rotation. Going from mode 5 to mode 2 at
                // smoothed 0.25 it is 0.75, and it falls to 0 as smoothed reaches 1; in the other
                // direction it rises with smoothed.
                const float x = m == node.mode_from ? pose_sub(1.0f, smoothed) : smoothed;
                pose_align_hemisphere(node.local, other);
                node.local = pose_lerp4(other, node.local, x);
            }
        }
        // Mode 1 keeps the world rotation the node already had. The position is always rebuilt
        // from the pose translation, whatever the mode.
        if (m != 1) node.world_rotation = pose_quat_mul(parent_rotation, node.local);
        node.world_position =
            pose_transform_point(parent_rotation, parent_position, pose.translation);
    }
}

// Needs the limb solvers' targets wherever a mode is 4 and the compose results wherever it is 3.
// Only output_rotation is written; the nodes stay as they are.
void write_output_rotations(std::span<UpperBodyPose> poses, std::span<const UpperBodyNode> nodes,
                            std::span<const std::uint8_t> from_modes,
                            std::span<const std::uint8_t> to_modes, bool states_differ,
                            float smoothed) {
    check_counts(nodes.size(), poses.size(), "001d02b0 node count");
    if (from_modes.size() < nodes.size() || to_modes.size() < nodes.size()) {
        raise_pose_error("001d02b0 node count");
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const UpperBodyNode& node = nodes[i];
        UpperBodyPose& pose = poses[i];
        auto source = [&](std::uint8_t mode) {
            switch (mode) {
                case 4:
                    return node.target;
                case 3:
                    return node.local;
                case 2:
                    return node.key_rotation;
                default:
                    return pose.rotation;
            }
        };
        const std::uint8_t e = from_modes[i], m = to_modes[i];
        Float4 a = source(e);
        pose_align_hemisphere(a, node.rest);
        // Equal modes name the same source, so blending is skipped for them. If the states don't
        // differ, the from mode alone decides. Both sources were brought to the rest rotation's
        // side, so the blend doesn't cross signs.
        if (states_differ && e != m) {
            Float4 b = source(m);
            pose_align_hemisphere(b, node.rest);
            pose.output_rotation = pose_nlerp(a, b, smoothed);
        } else {
            pose.output_rotation = a;
        }
    }
}

// Moves the rotation and point a step toward the target, whose point is the sum of its two
// vectors. An absent target leaves both as they are.
void ease_toward_pose(Float4& rotation, Float4& point, const PoseEaseTarget& target,
                      float elapsed) {
    if (target.present == 0) return;
    const Float4 goal = {pose_add(target.second[0], target.first[0]),
                         pose_add(target.second[1], target.first[1]),
                         pose_add(target.second[2], target.first[2]), 1.0f};
    // Four zeros are not a rotation, so they stand for no turn and become the identity.
    const bool empty = std::all_of(target.rotation.begin(), target.rotation.end(), is_zero_bits);
    const Float4 turn = empty ? kPoseIdentity : target.rotation;
    // The step grows with elapsed time: 0.02 gives 0.21, and anything from about 0.0953 up reaches
    // the target in one call. A negative time gives 0.
    const float k = std::clamp(pose_mul(elapsed, 10.5f), 0.0f, 1.0f);
    // The rotation is held back until the point has been computed, so an arithmetic error in
    // either blend leaves both of the caller's values unchanged.
    const Float4 eased = pose_nlerp(rotation, turn, k);
    point = pose_lerp4(point, goal, k);
    rotation = eased;
}

DefaultPoseRecord default_pose_record() {
    return DefaultPoseRecord{};
}

}  // namespace tovik
