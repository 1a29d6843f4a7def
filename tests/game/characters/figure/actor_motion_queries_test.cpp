/*
 * Checks the questions asked of an actor's playing motions and of its animation graph: how
 * strongly a navigation target is playing, the phase of a gait group, whether the graph has such a
 * group, and where the root bone stands at either end of a motion. MotionViews supplies the active
 * motions, their groups and the graph for the first questions; a group belongs to the motion whose
 * id equals its host_key. The placement test instead builds clips whose root key at each frame is
 * known, so the expected values can be worked out by hand.
 */
#include "actor_motion_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "animation_fixture.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;

AnimationGraphNode node_of(std::string name, AnimationGraphNodeKind kind, std::int32_t group = -1,
                           std::string clip = {}) {
    AnimationGraphNode node;
    node.kind = static_cast<std::uint8_t>(kind);
    node.name = std::move(name);
    // The name is read from node.name because the parameter was moved from on the line before.
    // Without a clip of its own, a leaf is keyed by its name.
    node.leaf.key = clip.empty() ? node.name : std::move(clip);
    // The group is stored for sliders as well, which lets a later test show that a slider's group
    // is ignored.
    node.leaf.group = group;
    if (kind == AnimationGraphNodeKind::slider) node.children = {GraphSliderChild{0, 0.0f, 1.0f}};
    return node;
}

// Leaf 0 in gait group 2, leaf 1 in none, 2 a slider; motions 1 and 2 (the
// current one); three groups: a single member with a group, a single member
// without one, and two members under group id 4.
struct MotionViews {
    AnimationGraph graph{{node_of("walk", AnimationGraphNodeKind::leaf, 2),
                          node_of("idle", AnimationGraphNodeKind::leaf),
                          node_of("blend", AnimationGraphNodeKind::slider)}};
    std::vector<ControllerRecord> active;
    std::vector<AnimationPlayerGroup> groups;

    MotionViews() {
        // The order matters: the last record is the current motion, and gait samples are taken
        // from that one alone.
        active.resize(2);
        active[0].id = 1;
        active[1].id = 2;
        groups.resize(3);
        groups[0] = group(1, 9, {0}, 0.25f, 0.1f);
        groups[1] = group(2, -1, {1}, 0.5f, 0.2f);
        groups[2] = group(2, 4, {0, 1}, 0.75f, 0.3f);
    }
    // Builds a group for the motion with id host. Each member is a node index of the graph, added
    // with the same contribution of 1.
    static AnimationPlayerGroup group(std::uint64_t host, std::int32_t id,
                                      std::vector<std::uint64_t> members, float weight,
                                      float phase) {
        AnimationPlayerGroup g;
        g.host_key = host;
        g.group_id = id;
        g.weight = weight;
        g.clock.phase = phase;
        for (std::uint64_t m : members) g.contributions.push_back({m, 1.0f});
        return g;
    }
};

TEST(NavigationMetric, SumsTheFirstMatchingGroupOfEachMotion) {
    struct Case {
        NavigationQuery query;
        float metric;
    };
    const MotionViews v;
    // A query names a node, a flag to match by that node, and a group. A lone member is judged by
    // its leaf's own group, so id 9 on the first group matches nothing, while a group of two is
    // judged by its group id.
    for (const Case& c : {
             Case{{0, false, 2}, 0.25f},  // a single member's own group id counts
             Case{{0, false, 9}, 0.0f},   // ... not the group's
             Case{{1, true, -1}, 0.5f},   // a member without a group, by node
             Case{{0, true, -1}, 0.0f},   // ... another node
             Case{{1, false, -1}, 0.0f},  // ... not by node
             Case{{0, false, 4}, 0.75f},  // two members: the group's id
             Case{{0, true, 4}, 0.0f},
         }) {
        SCOPED_TRACE(testing::Message()
                     << c.query.node << " " << c.query.by_node << " " << c.query.group);
        EXPECT_EQ(navigation_metric(v.active, v.groups, v.graph, c.query), c.metric);
    }
    // Both motions count when both match.
    MotionViews both;
    // Motion 2 now also plays leaf 0 alone, whose group is 2. The metric adds 0.25 from motion 1
    // and 0.5 from motion 2.
    both.groups[1] = MotionViews::group(2, -1, {0}, 0.5f, 0.2f);
    EXPECT_EQ(navigation_metric(both.active, both.groups, both.graph, {0, false, 2}), 0.75f);
}

TEST(NavigationMetric, RefusesBadGroupsAndExtents) {
    // Each case is put to both queries. They word a bad member differently but share the messages
    // for a bad weight.
    struct Case {
        std::vector<std::uint64_t> members;
        float weight;
        const char* metric_error;
        const char* gait_error;
    };
    // The smallest positive float: not negative and not zero, so it can be refused only by the
    // check for subnormal values.
    const float subnormal = std::numeric_limits<float>::denorm_min();
    for (const Case& c : {
             Case{{7},
                  0.5f,
                  "Invalid navigation group member",
                  "Gait sample: invalid group member (00198e00)"},
             Case{{2},
                  0.5f,
                  "Navigation metric group member is not a leaf",
                  "Gait sample: group member is not a leaf (00198e00)"},
             Case{{0, 1},
                  -0.5f,
                  "Negative navigation group weight",
                  "Negative navigation group weight"},
             Case{{0, 1},
                  subnormal,
                  "Actor navigation value outside finite normal-or-zero domain",
                  "Actor navigation value outside finite normal-or-zero domain"},
             Case{{0, 1},
                  std::nanf(""),
                  "Actor navigation value outside finite normal-or-zero domain",
                  "Actor navigation value outside finite normal-or-zero domain"},
         }) {
        MotionViews v;
        // The group has id 0 and both queries ask for group 0, so the two-member cases match and
        // their weight is read. Member 7 lies past the three nodes, and member 2 is the slider.
        v.groups = {MotionViews::group(2, 0, c.members, c.weight, 0.5f)};
        EXPECT_EQ(error_of([&] {
                      (void)navigation_metric(v.active, v.groups, v.graph, {0, false, 0});
                  }),
                  c.metric_error);
        EXPECT_EQ(error_of([&] { (void)gait_sample(v.active, v.groups, v.graph, 0); }),
                  c.gait_error);
    }
    MotionViews v;
    // The two extents are checked separately: first 257 motions with three groups, then two
    // motions again with 4,097 groups.
    v.active.resize(257);
    EXPECT_EQ(error_of([&] { (void)navigation_metric(v.active, v.groups, v.graph, {}); }),
              "Actor navigation metric exceeds bounded container extent");
    v.active.resize(2);
    v.groups.resize(4097);
    EXPECT_EQ(error_of([&] { (void)navigation_metric(v.active, v.groups, v.graph, {}); }),
              "Actor navigation metric exceeds bounded container extent");
}

TEST(GaitSample, PhaseOfTheCurrentMotionsGroup) {
    const MotionViews v;
    // The third group belongs to motion 2, the current one, and has id 4: the sample is its phase
    // 0.3 and the metric its weight 0.75.
    const GaitSample four = gait_sample(v.active, v.groups, v.graph, 4);
    EXPECT_EQ(four.value, 0.3f);
    EXPECT_EQ(four.metric, 0.75f);
    // Group 2 belongs to the older motion: no sample, but it is in the metric.
    const GaitSample two = gait_sample(v.active, v.groups, v.graph, 2);
    EXPECT_EQ(two.value, std::nullopt);
    EXPECT_EQ(two.metric, 0.25f);
    // A single member without a group never gives a sample.
    EXPECT_EQ(gait_sample(v.active, v.groups, v.graph, -1).value, std::nullopt);
    EXPECT_EQ(error_of([&] { (void)gait_sample({}, v.groups, v.graph, 4); }),
              "Gait sample: no active motion record (00198e90)");
}

// The groups a graph has motions of are its leaves' groups, whatever plays:
// the walk's group 2 here; the slider's own group does not count.
TEST(GaitSample, TheGraphHasTheGroupsOfItsLeaves) {
    const MotionViews v;
    EXPECT_TRUE(has_gait_group(v.graph, 2));
    // The idle leaf stores -1, and the lookup compares plain values, so -1 counts as a group here.
    EXPECT_TRUE(has_gait_group(v.graph, -1));
    EXPECT_FALSE(has_gait_group(v.graph, 0));
    // Id 4 exists among the player's groups but on no leaf of the graph.
    EXPECT_FALSE(has_gait_group(v.graph, 4));
    AnimationGraphNode grouped_slider = node_of("grouped", AnimationGraphNodeKind::slider, 5);
    const AnimationGraph sliders{{node_of("idle", AnimationGraphNodeKind::leaf), grouped_slider}};
    EXPECT_FALSE(has_gait_group(sliders, 5));
}

// One root bone moving 2 units along x per frame and turning about z.
AnimationClip root_clip(bool loops, std::uint32_t intervals, bool cancel = false) {
    test::ClipSpec spec;
    spec.intervals = intervals;
    spec.loops = loops;
    spec.translation_mask = 1;
    spec.rotation_mask = 1;
    test::ClipKeys keys;
    // A looping clip leaves out the closing key because its last interval runs back to frame 0.
    // With 4 intervals it has 4 keys, and a clip that does not loop has 5, with x from 0 to 8.
    const std::uint32_t frames = loops ? intervals : intervals + 1;
    for (std::uint32_t f = 0; f < frames; ++f) {
        keys.translations.push_back({{2.0f * static_cast<float>(f), 1.0f, 0.5f, 1.0f}});
        // A quaternion holds the sine and cosine of half the angle, so frame f is turned by 0.2 f
        // radians in full.
        const float half = 0.1f * static_cast<float>(f);
        Float4 q{0.0f, 0.0f, std::sin(half), std::cos(half)};
        // Neighbouring keys are opposite in sign, so halfway between them the blend is (0, 0, 0,
        // 0), which cannot be normalized.
        if (cancel) q = {0.0f, 0.0f, 0.0f, f % 2 == 0 ? 1.0f : -1.0f};
        keys.rotations.push_back({q});
    }
    return read_animation_clip(test::write_clip(spec, 1, keys), 1);
}

// Makes a leaf that plays part of a clip. The range is in clip lengths: 0.25 to 0.375 of 4
// intervals runs from frame 1 to frame 1.5.
AnimationGraphNode ranged(std::string name, std::string clip, float start, float end,
                          bool reverse = false) {
    AnimationGraphNode node = node_of(std::move(name), AnimationGraphNodeKind::leaf, -1, clip);
    node.leaf.range_start = start;
    node.leaf.range_end = end;
    node.leaf.reverse = reverse;
    return node;
}

TEST(MotionPlacement, InterpolatesTheRootKeyAtEitherEnd) {
    const AnimationGraph graph(
        {ranged("whole", "WALK", 0.0f, 1.0f), ranged("part", "WALK", 0.25f, 0.375f),
         ranged("back", "WALK", 0.25f, 0.375f, true), ranged("wrap", "LOOP", 0.0f, 2.5f),
         ranged("twin", "WALK", 0.0f, 1.0f), ranged("twin", "WALK", 0.0f, 1.0f),
         ranged("lost", "NONE", 0.0f, 1.0f), ranged("flip", "FLIP", 0.0f, 0.5f),
         node_of("blend", AnimationGraphNodeKind::slider)});
    AnimationClipLibrary clips;
    clips.emplace("WALK", root_clip(false, 4));
    clips.emplace("LOOP", root_clip(true, 4));
    clips.emplace("FLIP", root_clip(false, 1, true));

    auto yaw = [](float half) { return Float4{0.0f, 0.0f, std::sin(half), std::cos(half)}; };
    struct Case {
        const char* name;
        bool end;
        float x;
        float half;  // frame f turns by 0.1 f
    };
    // The frame K is the range end times the intervals: 0.375 * 4 = 1.5 lies halfway between x = 2
    // and x = 4, giving 3. For the loop 2.5 * 4 = 10, and 10 - 2 * 4 = 2 gives x = 4.
    for (const Case& c : {
             Case{"whole", true, 8.0f, 0.4f},  // fraction 1 reads frame w twice
             Case{"whole", false, 0.0f, 0.0f}, Case{"part", true, 3.0f, 0.15f},  // K = 1.5
             Case{"part", false, 2.0f, 0.1f},                                    // K = 1
             Case{"back", true, 2.0f, 0.1f},  // a reversed leaf ends at its range start
             Case{"wrap", true, 4.0f, 0.2f},  // K = 10 wraps to 2
         }) {
        SCOPED_TRACE(std::string(c.name) + (c.end ? " end" : " start"));
        const auto placement = motion_endpoint_placement(graph, clips, c.name, c.end);
        ASSERT_TRUE(placement);
        EXPECT_FLOAT_EQ(placement->translation[0], c.x);
        EXPECT_FLOAT_EQ(placement->translation[1], 1.0f);
        EXPECT_FLOAT_EQ(placement->translation[2], 0.5f);
        EXPECT_EQ(placement->translation[3], 1.0f);
        const Float4 q = yaw(c.half);
        // The tolerance is tight enough to need a normalized result. At K = 1.5 the plain average
        // of the two keys has length cos(0.05), about 0.99875, which would miss by more than 0.001
        // in w.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(placement->rotation[i], q[i], 2e-6f);
    }
    // A leaf whose clip is not in the library, a slider and an unknown name each give no placement
    // and no error.
    for (const char* none : {"lost", "blend", "nobody"})
        EXPECT_EQ(motion_endpoint_placement(graph, clips, none, true), std::nullopt) << none;
    // Two leaves share this name, and the query refuses to choose between them even though both
    // describe the same range of the same clip.
    EXPECT_EQ(error_of([&] { (void)motion_endpoint_placement(graph, clips, "twin", true); }),
              "Ambiguous actor motion registry key");
    // The range ends at 0.5 of a clip of one interval, exactly halfway between the two opposite
    // keys.
    EXPECT_EQ(error_of([&] { (void)motion_endpoint_placement(graph, clips, "flip", true); }),
              "Actor motion endpoint quaternion cancels to zero");
}

}  // namespace
}  // namespace tovik
