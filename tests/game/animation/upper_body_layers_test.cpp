/*
 * Checks the stages that turn clips, states and poses into upper-body output, each on its own. In
 * data order, apply_clip_keys fills the key fields of the nodes, blend_state_weights sets their
 * modes and weight, compose_upper_body turns these and the poses into local and world frames, and
 * write_output_rotations picks a source rotation per node. The stages share the node array, so a
 * test sets by hand the fields an earlier stage would have written. Stages that take both nodes
 * and poses throw when the two spans differ in length.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "error_text.h"
#include "upper_body_kernels.h"
#include "upper_body_layers.h"

namespace tovik::upper_body_layers_test {
namespace {

using test::error_of;

const Float4 kIdentity{0, 0, 0, 1};
const Float4 kQuarterZ{0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};

// Compares component by component, so q and -q count as different although they are the same
// rotation.
void expect_near4(const Float4& a, const Float4& b, float tolerance = 1e-6f) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

// A chain in which each node hangs from the one before it, except node 2, which hangs from node 0.
// That leaves node 1 without children, so it can be skipped without cutting off node 2.
std::array<UpperBodyNode, kUpperBodyNodeCount> chain_nodes() {
    std::array<std::int32_t, kUpperBodyNodeCount> parents{};
    for (std::size_t i = 0; i < kUpperBodyNodeCount; ++i) parents[i] = static_cast<int>(i) - 1;
    parents[2] = 0;
    return make_upper_body_nodes(parents);
}

TEST(UpperBodyTables, TemplatesStatesAndParents) {
    const auto& templates = upper_body_node_templates();
    EXPECT_EQ(&templates, &upper_body_node_templates());
    // 0x80000000 is -0.0, which a plain == would not tell from 0.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(templates[17].rest[0]), 0x80000000u);
    EXPECT_EQ(templates[13].limits, (Float4{1.70409f, 1.70409f, 1.70409f, 0}));
    EXPECT_EQ(templates[19].rest, (Float4{0.382683f, 0, 0, 0.92388f}));
    EXPECT_EQ(templates[1].keyed, 0);
    EXPECT_EQ(templates[2].own_rotation, 0);
    struct Case {
        std::uint32_t state;
        std::uint8_t compose_node0, output_node0;
        float weight_node9;
        std::array<std::uint8_t, 4> flags;
    };
    const Case cases[] = {
        {0, 2, 1, 0.0f, {0, 0, 0, 0}},  {5, 2, 1, 0.7f, {1, 1, 1, 1}},
        {12, 5, 3, 1.0f, {1, 1, 1, 1}}, {16, 5, 3, 1.0f, {1, 0, 1, 1}},
        {22, 5, 3, 1.0f, {0, 1, 0, 0}}, {23, 2, 1, 0.7f, {1, 1, 0, 1}},
        {24, 2, 1, 0.0f, {0, 0, 1, 1}}, {10, 5, 3, 0.85f, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        const UpperBodyState& s = upper_body_state(c.state);
        EXPECT_EQ(s.compose_modes[0], c.compose_node0) << c.state;
        EXPECT_EQ(s.output_modes[0], c.output_node0) << c.state;
        EXPECT_EQ(s.weights[9], c.weight_node9) << c.state;
        EXPECT_EQ(s.flags, c.flags) << c.state;
    }
    EXPECT_EQ(error_of([] { upper_body_state(25); }),
              "Upper-body pose: 001ce080 state out of range");
    std::array<std::uint8_t, kUpperBodyNodeCount> bytes{};
    // Byte 255 marks a node without a parent and becomes -1, while the 3 below carries over as an
    // index.
    bytes[0] = 255;
    bytes[5] = 3;
    const auto parents = upper_body_parents(bytes);
    EXPECT_EQ(parents[0], -1);
    EXPECT_EQ(parents[5], 3);
    const auto nodes = make_upper_body_nodes(parents);
    EXPECT_EQ(nodes[13].inverse_rest, (Float4{0.0151344f, 0.0858316f, 0.172987f, 0.98106f}));
    EXPECT_EQ(nodes[5].parent, 3);
}

TEST(UpperBodyClipKeys, ReadsOneNodePerCall) {
    // Node 0: translation and rotation keys; node 1: rotation only.
    const std::vector<float> keys = {
        0, 2, 4, 0, 0, 0, 0,
        1, 1, 0, 0, 0,  // key A: node 0 t, r; node 1 r
        2, 4, 6, 0, 0, 0, 1,
        0, 0, 0, 1, 0,  // key B
        9, 9, 9, 9, 0, 0, std::sqrt(0.5f),
        0, 0, 0, 0, 0,
    };
    ClipKeyCursor cursor;
    cursor.keys = keys;
    cursor.node_limit = 2;
    // Bit i of a mask says that node i stores that channel. With masks 1 and 3, node 0 takes eight
    // floats and node 1 four, so one key spans 12 floats, which is where key B starts.
    cursor.translation_mask = 1;
    cursor.rotation_mask = 3;
    cursor.t = 0.5f;
    cursor.key_a = 0;
    cursor.key_b = 12;
    const ClipKey root = read_clip_keys(cursor);
    EXPECT_EQ(root.translation, (Float4{1, 3, 5, 0}));
    expect_near4(root.rotation, {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)});
    // The read moved both offsets past node 0's translation and rotation, 4 + 4 floats, ready for
    // node 1.
    EXPECT_EQ(cursor.key_a, 8);
    EXPECT_EQ(cursor.key_b, 20);
    EXPECT_EQ(cursor.current_node, 1);
    const ClipKey second = read_clip_keys(cursor);
    expect_near4(second.rotation, {std::sqrt(0.5f), 0, std::sqrt(0.5f), 0});
    EXPECT_EQ(second.translation, (Float4{0, 0, 0, 0}));
    // The limit is reached: defaults, and the cursor stays.
    const ClipKeyCursor done = cursor;
    const ClipKey past = read_clip_keys(cursor);
    EXPECT_EQ(past.rotation, kIdentity);
    EXPECT_EQ(cursor.key_a, done.key_a);
    EXPECT_EQ(cursor.current_node, done.current_node);

    // Root height only, and a skipped root rotation read from the next key.
    ClipKeyCursor root_only = cursor;
    root_only.current_node = 0;
    root_only.key_a = 0;
    root_only.key_b = 12;
    root_only.root_height_only = 1;
    root_only.skip_root_rotation = 1;
    const ClipKey height = read_clip_keys(root_only);
    EXPECT_EQ(height.translation, (Float4{0, 0, 5, 0}));
    expect_near4(height.rotation, {std::sqrt(0.5f), 0, std::sqrt(0.5f), 0});
    EXPECT_EQ(root_only.key_a, 12);
}

TEST(UpperBodyClipKeys, ANodeLimitOfZeroNeverAdvancesAndKeysPastTheClipFail) {
    const std::vector<float> keys = {0, 0, 0, 0, 0, 0, 0, 1};
    ClipKeyCursor empty;
    empty.keys = keys;
    // All mask bits are set, so the default limit of 0 alone keeps the reads from happening.
    empty.rotation_mask = 0xFFFFFFFFu;
    for (int i = 0; i < 3; ++i) {
        const ClipKey k = read_clip_keys(empty);
        EXPECT_EQ(k.rotation, kIdentity);
        EXPECT_EQ(k.translation, (Float4{0, 0, 0, 0}));
    }
    EXPECT_EQ(empty.current_node, 0);
    EXPECT_EQ(empty.key_a, 0);

    struct Case {
        std::uint32_t tmask, rmask;
        std::int32_t key_a, key_b;
    };
    // The clip holds 8 floats and a channel needs 4, so 4 is the last offset that fits.
    const Case cases[] = {
        {0, 1, 8, 0},   // rotation past the end
        {0, 1, 5, 0},   // rotation runs over the end
        {1, 0, 6, 0},   // translation runs over the end
        {0, 1, -4, 0},  // before the start
        {1, 1, 0, 4},   // translation fits, the rotation after it does not
    };
    for (const Case& c : cases) {
        ClipKeyCursor cursor;
        cursor.keys = keys;
        cursor.node_limit = 1;
        cursor.translation_mask = c.tmask;
        cursor.rotation_mask = c.rmask;
        cursor.key_a = c.key_a;
        cursor.key_b = c.key_b;
        EXPECT_EQ(error_of([&] { read_clip_keys(cursor); }),
                  "Upper-body pose: 001d6120 reads a key outside the clip");
        // A failed read leaves the cursor where it was. In the last case the translation fits
        // before the rotation fails, and even then key A's offset and the node have not moved.
        EXPECT_EQ(cursor.key_a, c.key_a);
        EXPECT_EQ(cursor.current_node, 0);
    }
}

TEST(UpperBodyClipKeys, KeysAccumulateAlongTheParents) {
    auto nodes = chain_nodes();
    std::array<UpperBodyPose, 3> poses{};
    poses[0].offset = {0, 0, 1};
    // Node 0 and node 2 are keyed (templates); node 1 is not and is skipped
    // though its keys are read.
    const std::vector<float> keys = {1, 0, 0, 0, 0, 0, 0, 1, 5, 5, 5, 5, 0, 1, 0, 0, 0, 0, 0, 1};
    ClipKeyCursor cursor;
    cursor.active = 1;
    cursor.keys = keys;
    cursor.node_limit = 3;
    cursor.translation_mask = 7;
    // 5 is bits 0 and 2, so node 1 has a translation key but no rotation key. Its four floats must
    // still be consumed, or node 2 would read from the wrong offset.
    cursor.rotation_mask = 5;
    ClipKeyCursor idle;
    nodes[1].key_position = {7, 7, 7, 7};
    apply_clip_keys(cursor, idle, 0.0f, 0.0f, kQuarterZ, std::span(nodes).first(3), poses);
    // The root turn takes the key (1, 0, 0) to (0, 1, 0), and the pose offset adds 1 in z.
    expect_near4(nodes[0].key_position, {0, 1, 1, 1});
    expect_near4(nodes[0].key_frame_rotation, kQuarterZ);
    EXPECT_EQ(nodes[0].key_rotation, kIdentity);
    EXPECT_EQ(nodes[1].key_position, (Float4{7, 7, 7, 7}));
    // (0, 1, 0) turned by node 0's frame is (-1, 0, 0); added to the parent's (0, 1, 1) it gives
    // (-1, 1, 1).
    expect_near4(nodes[2].key_position, {-1, 1, 1, 1});
    expect_near4(nodes[2].key_frame_rotation, kQuarterZ);
    EXPECT_EQ(cursor.current_node, 3);

    // Blending two clips aligns both rotations to the rest rotation first:
    // q and -q blend to q, not to zero.
    const std::vector<float> negated = {1, 0, 0, 0, 0, 0, 0, -1};
    ClipKeyCursor a;
    a.active = 1;
    a.keys = keys;
    a.node_limit = 1;
    a.translation_mask = 1;
    a.rotation_mask = 1;
    ClipKeyCursor b = a;
    b.keys = negated;
    auto blended = chain_nodes();
    apply_clip_keys(a, b, 0.5f, 0.5f, kIdentity, std::span(blended).first(1),
                    std::span(poses).first(1));
    expect_near4(blended[0].key_rotation, kIdentity);

    std::array<UpperBodyPose, 2> two{};
    ClipKeyCursor again = a;
    EXPECT_EQ(error_of([&] {
                  apply_clip_keys(again, idle, 0.0f, 0.0f, kIdentity, std::span(blended).first(3),
                                  two);
              }),
              "Upper-body pose: 001d6120 node count");
    auto orphan = chain_nodes();
    // Node 2 is keyed, so it needs a parent's frame to build on. A parent of -1 is accepted for
    // node 0 but not here.
    orphan[2].parent = -1;
    ClipKeyCursor third = cursor;
    // The first call left the copied cursor at its node limit, so it is rewound to read real keys
    // again.
    third.current_node = 0;
    third.key_a = third.key_b = 0;
    EXPECT_EQ(error_of([&] {
                  apply_clip_keys(third, idle, 0.0f, 0.0f, kIdentity, std::span(orphan).first(3),
                                  poses);
              }),
              "Upper-body pose: 001d6120 node without a parent entry");
}

TEST(UpperBodyStateWeights, ClampsAndBlendsWeights) {
    struct Case {
        std::uint8_t mode_from, mode_to;
        float weight_from, weight_to, smoothed, weight;
    };
    // Modes 5 and 6 take part by weight here. With both sides weighted, the result runs from the
    // first weight to the second: 0.8 x 0.75 + 0.2 x 0.25 = 0.65. With one such side its weight
    // counts in full, whatever the factor, and with none the weight is 0.
    const Case cases[] = {
        {5, 6, -1.0f, 0.5f, 0.5f, 0.25f},  // -1 counts as 0
        {5, 5, 0.8f, 0.2f, 0.0f, 0.8f},    // factor 0: the "from" weight
        {5, 5, 0.8f, 0.2f, 0.25f, 0.65f},  // 0.2 x 0.25 + 0.75 x 0.8
        {2, 6, 0.8f, 0.2f, 0.5f, 0.2f},    // only "to" blends by weight
        {6, 4, 0.8f, 0.2f, 0.5f, 0.8f},    // only "from"
        {3, 4, 0.8f, 0.2f, 0.5f, 0.0f},   {5, 2, -1.0f, 0.2f, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        UpperBodyState from, to;
        from.compose_modes[4] = c.mode_from;
        to.compose_modes[4] = c.mode_to;
        from.weights[4] = c.weight_from;
        to.weights[4] = c.weight_to;
        auto nodes = chain_nodes();
        blend_state_weights(from, to, c.smoothed, nodes);
        EXPECT_NEAR(nodes[4].weight, c.weight, 1e-6f);
        EXPECT_EQ(nodes[4].mode_from, c.mode_from);
        EXPECT_EQ(nodes[4].mode_to, c.mode_to);
    }
}

TEST(UpperBodyHandPoint, OnlyStatesTwelveAndSixteenHoldTheHandPoint) {
    const Float4 hand{4, 8, 12, 0}, rest{0, 0, 0, 0};
    struct Case {
        std::uint32_t from, to;
        float smoothed;
        std::optional<Float4> point;
    };
    // The factor runs from the first state to the second. Leaving 12 at 0.25 keeps 0.75 of the
    // hand point, (3, 6, 9); entering 16 at 0.25 has 0.25 of it, (1, 2, 3). Between 12 and 16 the
    // point holds in full, and without either there is none.
    const Case cases[] = {
        {3, 5, 0.5f, std::nullopt},
        {12, 16, 0.3f, Float4{4, 8, 12, 1}},
        {12, 3, 0.25f, Float4{3, 6, 9, 1}},
        {3, 16, 0.25f, Float4{1, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        const auto point = blend_hand_point(c.from, c.to, c.smoothed, hand, rest);
        ASSERT_EQ(point.has_value(), c.point.has_value());
        if (point) expect_near4(*point, *c.point);
    }
}

TEST(UpperBodyCompose, ModesChooseTheLocalRotation) {
    auto nodes = chain_nodes();
    std::array<UpperBodyPose, 4> poses{};
    poses[0].rotation = kQuarterZ;
    poses[0].translation = {1, 0, 0, 1};
    poses[1].translation = {1, 0, 0, 1};
    poses[2].translation = {0, 0, 2, 1};
    poses[3].rotation = {0, 0, 1, 0};
    // Node 0 and 1 take their pose rotations; node 2 keeps its frame (mode
    // 0); node 3 blends from its pose rotation (mode 2) to its key (mode 3).
    nodes[0].mode_from = nodes[0].mode_to = 2;
    nodes[1].mode_from = nodes[1].mode_to = 2;
    nodes[2].world_rotation = {1, 0, 0, 0};
    nodes[2].world_position = {9, 9, 9, 1};
    nodes[3].mode_from = 2;
    nodes[3].mode_to = 3;
    nodes[3].key_rotation = kIdentity;
    compose_upper_body(std::span(nodes).first(4), poses, 0.25f, kIdentity);
    EXPECT_EQ(nodes[0].world_rotation, kQuarterZ);
    EXPECT_EQ(nodes[0].world_position, (Float4{1, 0, 0, 1}));
    // Node 1's translation (1, 0, 0) is turned by its parent to (0, 1, 0) and added to the
    // parent's position (1, 0, 0).
    expect_near4(nodes[1].world_position, {1, 1, 0, 1});
    EXPECT_EQ(nodes[2].world_rotation, (Float4{1, 0, 0, 0}));
    EXPECT_EQ(nodes[2].world_position, (Float4{9, 9, 9, 1}));
    // Not normalised: 0.75 of the pose rotation and 0.25 of the key.
    EXPECT_EQ(nodes[3].local, (Float4{0, 0, 0.75f, 0.25f}));

    // The same blend with equal states takes the "from" choice alone.
    auto same = chain_nodes();
    same[3].mode_from = same[3].mode_to = 3;
    same[3].key_rotation = kIdentity;
    same[2].mode_from = same[2].mode_to = 1;
    same[2].local = {1, 0, 0, 0};
    same[2].world_rotation = {0, 1, 0, 0};
    compose_upper_body(std::span(same).first(4), poses, 0.25f, kIdentity);
    EXPECT_EQ(same[3].local, kIdentity);
    // Mode 1 keeps its local and world rotation but places the node.
    EXPECT_EQ(same[2].local, (Float4{1, 0, 0, 0}));
    EXPECT_EQ(same[2].world_rotation, (Float4{0, 1, 0, 0}));
}

TEST(UpperBodyCompose, WeightedModesFollowTheKeysInsideTheLimits) {
    auto nodes = chain_nodes();
    std::array<UpperBodyPose, 1> poses{};
    nodes[0].mode_from = nodes[0].mode_to = 5;
    nodes[0].key_frame_rotation = kQuarterZ;
    struct Case {
        float weight;
        Float4 local;
    };
    const float c = std::cos(std::numbers::pi_v<float> / 8),
                s = std::sin(std::numbers::pi_v<float> / 8);
    // Half weight goes half the way from the rest rotation to the key, 45 of 90 degrees. A
    // quaternion holds the half angle, hence the pi / 8.
    for (const Case& k : {Case{1.0f, kQuarterZ}, Case{0.0f, kIdentity}, Case{0.5f, {0, 0, s, c}}}) {
        nodes[0].weight = k.weight;
        compose_upper_body(std::span(nodes).first(1), poses, 0.0f, kIdentity);
        expect_near4(nodes[0].local, k.local);
        expect_near4(nodes[0].world_rotation, k.local);
    }
    // Node 14's swing is limited to 45 degrees a side (limit 6.82843).
    auto limited = chain_nodes();
    std::array<UpperBodyPose, 15> more{};
    // Mode 0 leaves the other nodes alone, and removing node 14's parent keeps their frames out of
    // its result.
    for (auto& n : limited) n.mode_from = n.mode_to = 0;
    limited[14].parent = -1;
    limited[14].mode_from = limited[14].mode_to = 5;
    limited[14].weight = 1.0f;
    limited[14].key_frame_rotation = kQuarterZ;
    compose_upper_body(std::span(limited).first(15), more, 0.0f, kIdentity);
    // The limit allows 6.82843 x z x z up to 1, so z stops at 0.38268, the sine of 22.5 degrees.
    // The key asks for 0.70711.
    EXPECT_NEAR(limited[14].local[2], std::sin(std::numbers::pi_v<float> / 8), 1e-5f);

    std::array<UpperBodyPose, 2> two{};
    EXPECT_EQ(
        error_of([&] { compose_upper_body(std::span(nodes).first(1), two, 0.0f, kIdentity); }),
        "Upper-body pose: 001d5730 node count");
    // The span passed below holds one node, so a parent index of 1 lies outside it.
    nodes[0].parent = 1;
    EXPECT_EQ(
        error_of([&] { compose_upper_body(std::span(nodes).first(1), poses, 0.0f, kIdentity); }),
        "Upper-body pose: 001d5730 parent outside the model");
}

TEST(UpperBodyOutput, SourcesAndBlending) {
    auto nodes = chain_nodes();
    std::array<UpperBodyPose, 1> poses{};
    // The sources hold different rotations, so the output tells which was taken: 4 is the target,
    // 3 the local rotation, 2 the key and 1 the pose.
    nodes[0].target = {1, 0, 0, 0};
    nodes[0].local = {0, 1, 0, 0};
    nodes[0].key_rotation = {0, 0, 1, 0};
    poses[0].rotation = {0, 0, 0, -1};
    struct Case {
        std::uint8_t from, to;
        bool differ;
        Float4 output;
    };
    const float h = std::sqrt(0.5f);
    // When the states do not differ, the second mode has no effect, which is why 9 passes. The
    // last case mixes target and local rotation half and half and normalises the result.
    const Case cases[] = {
        {4, 4, true, {1, 0, 0, 0}},
        {3, 2, false, {0, 1, 0, 0}},  // equal states: the "from" source alone
        {2, 4, false, {0, 0, 1, 0}},
        {1, 9, false, {0, 0, 0, 1}},  // pose rotation, aligned to the rest
        {4, 3, true, {h, h, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::uint8_t from[1] = {c.from}, to[1] = {c.to};
        write_output_rotations(poses, std::span(nodes).first(1), from, to, c.differ, 0.5f);
        expect_near4(poses[0].output_rotation, c.output);
    }
    std::array<UpperBodyPose, 2> two{};
    const std::uint8_t modes[2] = {1, 1};
    EXPECT_EQ(error_of([&] {
                  write_output_rotations(two, std::span(nodes).first(1), modes, modes, true, 0.5f);
              }),
              "Upper-body pose: 001d02b0 node count");
}

TEST(UpperBodyThrows, EasingAndTheDefaultRecord) {
    struct Case {
        std::uint8_t present;
        Float4 target_rotation;
        float elapsed;
        Float4 rotation, point;
    };
    // An elapsed 1 reaches the target and 0 changes nothing. The point aimed at is first + second,
    // (1 + 2, 2 + 3, 3 + 4), with w 1. An absent target leaves both values alone, and a rotation
    // of zeros, -0 included, counts as identity.
    const Case cases[] = {
        {0, {0, 0, 1, 0}, 1.0f, kQuarterZ, {0, 0, 0, 1}},
        {1, {0, 0, 1, 0}, 1.0f, {0, 0, 1, 0}, {3, 5, 7, 1}},
        {1, {0, -0.0f, 0, 0}, 1.0f, kIdentity, {3, 5, 7, 1}},  // an empty rotation
        {1, {0, 0, 0, 1}, 0.0f, kQuarterZ, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        PoseEaseTarget target;
        target.first = {1, 2, 3, 0};
        target.second = {2, 3, 4, 0};
        target.rotation = c.target_rotation;
        target.present = c.present;
        Float4 rotation = kQuarterZ, point = {0, 0, 0, 1};
        ease_toward_pose(rotation, point, target, c.elapsed);
        expect_near4(rotation, c.rotation);
        EXPECT_EQ(point, c.point);
    }
    const DefaultPoseRecord record = default_pose_record();
    EXPECT_EQ(record.bytes, (std::array<std::uint8_t, 6>{0x0E, 0x09, 0x05, 0x0E, 0x01, 0x00}));
    // The rotations default to identity, not to zeros, which would be no rotation at all.
    for (const Float4& q : record.rotations) EXPECT_EQ(q, kIdentity);
    EXPECT_EQ(record.vector, (Float4{0, 0, 0, 0}));
    EXPECT_EQ(record.value, 0.0f);
}

}  // namespace
}  // namespace tovik::upper_body_layers_test
