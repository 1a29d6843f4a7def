/*
 * Checks an animation graph of leaves, sliders and selectors in three stages: building, which
 * validates the node list; evaluation, which spreads a root weight down to leaf contributions; and
 * selector updates, which move transitions forward in time. Nodes refer to one another by index in
 * the list, while channel values and running transitions live in a context that the tests hand in
 * and inspect. An evaluation that meets a changed selector request leaves a pending state there,
 * which must be updated before the next evaluation. The last test compares random graphs with a
 * plain recursive sum.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "animation_graph.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;

AnimationGraphNode leaf_node(std::string key, std::string name = "") {
    AnimationGraphNode node;
    node.name = std::move(name);
    node.leaf.key = std::move(key);
    return node;
}

AnimationGraphNode slider_node(std::vector<GraphSliderChild> children, std::uint64_t channel = 0) {
    AnimationGraphNode node;
    node.kind = static_cast<std::uint8_t>(AnimationGraphNodeKind::slider);
    node.channel = channel;
    node.children = std::move(children);
    return node;
}

GraphSelectorRule timed_rule(float duration) {
    GraphSelectorRule rule;
    // With no duration channel set, the minimum is the whole duration of the move.
    rule.min_duration = duration;
    return rule;
}

// A selector over entry nodes; every rule is `rule`.
AnimationGraphNode selector_node(const std::vector<std::uint64_t>& entry_nodes,
                                 const GraphSelectorRule& rule, std::uint64_t channel = 0) {
    AnimationGraphNode node;
    node.kind = static_cast<std::uint8_t>(AnimationGraphNodeKind::selector);
    node.channel = channel;
    for (std::uint64_t n : entry_nodes) {
        // The rules form a square matrix: row i, column j holds the rule for moving from entry i
        // to entry j.
        node.entries.push_back({n, std::vector<GraphSelectorRule>(entry_nodes.size(), rule)});
    }
    return node;
}

// Chain of sliders, node i a one-child slider over node i+1 (or i-1 when
// listed leaf first), ending in a leaf.
std::vector<AnimationGraphNode> slider_chain(std::size_t count, bool leaf_first) {
    std::vector<AnimationGraphNode> nodes;
    for (std::size_t i = 0; i < count; ++i) {
        // With count 3, root first gives 0 -> 1 -> 2 with the leaf at 2, and leaf first gives 2 ->
        // 1 -> 0 with the leaf at 0.
        const bool is_leaf = leaf_first ? i == 0 : i + 1 == count;
        if (is_leaf) {
            nodes.push_back(leaf_node("A"));
        } else {
            nodes.push_back(slider_node({{leaf_first ? i - 1 : i + 1, 0.0f, 0.0f}}));
        }
    }
    return nodes;
}

// Yields an empty text when the graph builds, so a table can list good and bad inputs side by
// side.
std::string build_error(std::vector<AnimationGraphNode> nodes) {
    return error_of([&] { AnimationGraph graph(std::move(nodes)); });
}

TEST(AnimationGraphBuild, NodeCountsKeysAndFloats) {
    EXPECT_EQ(build_error({leaf_node("A")}), "");
    EXPECT_EQ(build_error({}), "Animation graph node count is unsupported");
    EXPECT_EQ(build_error(std::vector<AnimationGraphNode>(4096, leaf_node("A"))), "");
    EXPECT_EQ(build_error(std::vector<AnimationGraphNode>(4097, leaf_node("A"))),
              "Animation graph node count is unsupported");

    // A key has 1 to 255 characters and no NUL. The explicit length 3 is needed, since a string
    // made from the literal alone would stop at the NUL.
    struct KeyCase {
        std::string key;
        std::string error;
    } key_cases[] = {
        {std::string(255, 'k'), ""},
        {std::string(256, 'k'), "Animation graph leaf key is unsupported"},
        {"", "Animation graph leaf key is unsupported"},
        {std::string("a\0b", 3), "Animation graph leaf key is unsupported"},
    };
    for (const auto& c : key_cases) EXPECT_EQ(build_error({leaf_node(c.key)}), c.error);

    auto sub = leaf_node("A");
    // 1e-40 is below the smallest normal float, about 1.18e-38, so it is subnormal and refused,
    // while -0 counts as zero.
    sub.rotation[1] = 1e-40f;
    EXPECT_EQ(build_error({sub}), "Animation graph requires finite normal or zero arithmetic");
    auto negative_zero = leaf_node("A");
    negative_zero.rotation[1] = -0.0f;
    EXPECT_EQ(build_error({negative_zero}), "");
    auto nan_rate = leaf_node("A");
    nan_rate.leaf.rate = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(build_error({nan_rate}), "Animation graph requires finite normal or zero arithmetic");
    auto negative_rate = leaf_node("A");
    negative_rate.leaf.rate = -1.0f;
    EXPECT_EQ(build_error({negative_rate}), "Animation graph duration or rate is negative");
    auto bad_kind = leaf_node("A");
    bad_kind.kind = 4;
    EXPECT_EQ(build_error({bad_kind}), "Animation graph node kind is unsupported");
}

TEST(AnimationGraphBuild, SliderAndSelectorLimits) {
    // The last child's end may lie below its own start, here 0.25 under 0.75, but an earlier
    // child's end must not pass the next child's start, as 0.9 does 0.75.
    auto last_unordered = slider_node({{1, 0.0f, 0.5f}, {2, 0.75f, 0.25f}});
    EXPECT_EQ(build_error({last_unordered, leaf_node("A"), leaf_node("B")}), "");
    auto first_unordered = slider_node({{1, 0.0f, 0.9f}, {2, 0.75f, 1.0f}});
    EXPECT_EQ(build_error({first_unordered, leaf_node("A"), leaf_node("B")}),
              "Animation graph slider thresholds are unordered");
    EXPECT_EQ(build_error({slider_node({{5, 0, 0}}), leaf_node("A")}),
              "Animation graph child index is invalid");
    EXPECT_EQ(build_error({slider_node({}), leaf_node("A")}),
              "Animation graph slider count is unsupported");

    auto incomplete = selector_node({1, 2}, timed_rule(0.5f));
    incomplete.entries[0].rules.resize(1);
    EXPECT_EQ(build_error({incomplete, leaf_node("A"), leaf_node("B")}),
              "Animation graph selector rule matrix is incomplete");

    // Bounds may touch, as 0.4 and 0.4 do, but not overlap, as 0.5 and 0.4 do, and the last may
    // not pass 1.
    struct WaypointCase {
        std::vector<GraphWaypoint> waypoints;
        std::string error;
    } waypoint_cases[] = {
        {{{1, 0.2f, 0.4f}, {2, 0.4f, 0.9f}}, ""},
        {{{1, 0.2f, 0.5f}, {2, 0.4f, 0.9f}},
         "Animation graph selector waypoint bounds are unordered"},
        {{{1, 0.2f, 1.01f}}, "Animation graph selector waypoint bounds are unordered"},
    };
    for (const auto& c : waypoint_cases) {
        auto rule = timed_rule(0.5f);
        rule.waypoints = c.waypoints;
        EXPECT_EQ(build_error({selector_node({1, 2}, rule), leaf_node("A"), leaf_node("B")}),
                  c.error);
    }
    // -1 stands for no redirect and no channel. With two entries, 1 is the highest valid redirect
    // and 2 is out of range.
    struct RuleCase {
        std::int32_t redirect;
        std::int32_t channel;
        std::string error;
    } rule_cases[] = {
        {2, -1, "Animation graph selector rule is unsupported"},
        {-1, -1, ""},
        {1, -1, ""},
        {-1, -2, "Animation graph selector rule is unsupported"},
    };
    for (const auto& c : rule_cases) {
        auto rule = timed_rule(0.5f);
        rule.redirect = c.redirect;
        rule.duration_channel = c.channel;
        EXPECT_EQ(build_error({selector_node({1, 2}, rule), leaf_node("A"), leaf_node("B")}),
                  c.error);
    }
}

TEST(AnimationGraphBuild, DepthAndCycles) {
    // Depth counts nodes, the leaf included: 128 pass and 129 fail.
    EXPECT_EQ(build_error(slider_chain(128, false)), "");
    EXPECT_EQ(build_error(slider_chain(129, false)),
              "Animation graph depth exceeds supported limit");
    // Listed leaf first, finished nodes are not walked again.
    AnimationGraph reversed(slider_chain(129, true));
    AnimationGraphContext context;
    // The value 0 reaches the sliders' threshold of 0, so the full weight goes down the chain.
    context.scalar_channels = {0.0f};
    // Starting from node 128 would walk 129 nodes; starting from 127 walks 128 and ends in the one
    // leaf.
    EXPECT_EQ(error_of([&] {
                  reversed.evaluate(128, 1.0f, {0, 0, 0, 1}, context);
              }),
              "Animation graph evaluation exceeds supported traversal budget");
    EXPECT_EQ(reversed.evaluate(127, 1.0f, {0, 0, 0, 1}, context).size(), 1u);

    EXPECT_EQ(build_error({slider_node({{0, 0, 0}})}), "Animation graph contains a cycle");
    // Shared child: acyclic, not a tree.
    EXPECT_EQ(build_error({slider_node({{1, 0, 0}, {2, 0.5f, 0.5f}}), slider_node({{2, 0, 0}}),
                           leaf_node("A")}),
              "");
}

TEST(AnimationGraphBuild, AppendTakesUniqueLeaves) {
    std::vector<AnimationGraphNode> nodes{leaf_node("A", "walk")};
    // Returns the new leaf's index. The clash below is on the name; the keys A and C differ.
    EXPECT_EQ(append_graph_leaf(nodes, leaf_node("B", "run")), 1u);
    EXPECT_EQ(error_of([&] { append_graph_leaf(nodes, leaf_node("C", "walk")); }),
              "Animation graph append of an existing node name: walk");
    EXPECT_EQ(error_of([&] {
                  append_graph_leaf(nodes, slider_node({{0, 0, 0}}));
              }),
              "Animation graph append takes a leaf");
    EXPECT_EQ(nodes.size(), 2u);
    std::vector<AnimationGraphNode> full;
    // Distinct names, so the full list is the one thing that can refuse the next leaf.
    for (int i = 0; i < 4096; ++i) full.push_back(leaf_node("A", std::to_string(i)));
    EXPECT_EQ(error_of([&] { append_graph_leaf(full, leaf_node("A", "new")); }),
              "Animation graph node count is unsupported");
}

TEST(AnimationSlider, WeightsTable) {
    const std::vector<GraphSliderChild> children{{0, 0.0f, 0.25f}, {1, 0.75f, 1.0f}};
    // Between one child's end and the next child's start the weight shifts linearly: 0.5 lies
    // halfway from 0.25 to 0.75. At 0.375 the share is t = 0.25, which smoothing turns into 3t^2 -
    // 2t^3 = 0.15625. Below the first start no child gets weight; beyond the last end the last
    // child keeps it all.
    struct Case {
        float value;
        bool smooth;
        std::vector<std::pair<std::uint64_t, float>> expected;
    } cases[] = {
        {0.2f, false, {{0, 1.0f}}},  {0.5f, false, {{0, 0.5f}, {1, 0.5f}}},
        {0.75f, false, {{1, 1.0f}}}, {-0.125f, false, {}},
        {5.0f, false, {{1, 1.0f}}},  {0.375f, true, {{0, 0.84375f}, {1, 0.15625f}}},
    };
    for (const auto& c : cases) {
        const auto got = slider_weights(children.data(), children.size(), c.value, 1.0f, c.smooth);
        ASSERT_EQ(got.size(), c.expected.size()) << c.value;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].node, c.expected[i].first);
            EXPECT_FLOAT_EQ(got[i].weight, c.expected[i].second) << c.value;
        }
    }
    EXPECT_EQ(error_of([&] { slider_weights(children.data(), 2, 0.5f, -1.0f, false); }),
              "Animation slider weight or child count is unsupported");
    EXPECT_EQ(error_of([&] { slider_weights(children.data(), 0, 0.5f, 1.0f, false); }),
              "Animation slider weight or child count is unsupported");
    EXPECT_EQ(error_of([&] { slider_weights(children.data(), 2, 1e-40f, 1.0f, false); }),
              "Animation slider requires finite normal or zero arithmetic");
    const std::vector<GraphSliderChild> unordered{{0, 0.5f, 0.25f}, {1, 0.75f, 1.0f}};
    EXPECT_EQ(error_of([&] { slider_weights(unordered.data(), 2, 0.5f, 1.0f, false); }),
              "Animation slider thresholds are not ordered");
}

TEST(AnimationGraphEvaluate, LeafRootAndControlledLeaf) {
    auto turned = leaf_node("A");
    turned.rotation = {0.0f, 0.6f, 0.0f, 0.8f};
    AnimationGraph graph({turned});
    AnimationGraphContext context;
    const auto one = graph.evaluate(0, 0.5f, {0, 0, 0, 1}, context);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].weight, 0.5f);
    EXPECT_EQ(one[0].rotation, (Float4{0.0f, 0.6f, 0.0f, 0.8f}));
    // A weight of zero is allowed and still yields a contribution.
    EXPECT_EQ(graph.evaluate(0, 0.0f, {0, 0, 0, 1}, context).size(), 1u);
    EXPECT_EQ(error_of([&] {
                  graph.evaluate(0, -1.0f, {0, 0, 0, 1}, context);
              }),
              "Animation graph root or weight is invalid");
    EXPECT_EQ(error_of([&] {
                  graph.evaluate(1, 1.0f, {0, 0, 0, 1}, context);
              }),
              "Animation graph root or weight is invalid");

    // The axis is used as given, not normalised: the channel value 1 turns by pi, so half is pi /
    // 2, and an axis of length 2 gives z = 2 * sin(pi / 2) = 2.
    for (float axis_z : {1.0f, 2.0f}) {
        auto controlled = leaf_node("A");
        controlled.kind = static_cast<std::uint8_t>(AnimationGraphNodeKind::controlled_leaf);
        controlled.max_angle = std::numbers::pi_v<float>;
        controlled.axis = {0.0f, 0.0f, axis_z};
        AnimationGraph turning({controlled});
        AnimationGraphContext channels;
        EXPECT_EQ(error_of([&] {
                      turning.evaluate(0, 1.0f, {0, 0, 0, 1}, channels);
                  }),
                  "Animation graph scalar channel is absent");
        channels.scalar_channels = {1.0f};
        const auto got = turning.evaluate(0, 1.0f, {0, 0, 0, 1}, channels);
        const float half = std::numbers::pi_v<float> * 0.5f;
        EXPECT_EQ(got[0].rotation, (Float4{0.0f, 0.0f, axis_z * std::sin(half), std::cos(half)}));
    }
}

TEST(AnimationGraphEvaluate, SelectorTransitionLifecycle) {
    // Node 0 selector over leaves 1 and 2 with a zero-time rule.
    AnimationGraph graph({selector_node({1, 2}, timed_rule(0.0f)), leaf_node("A"), leaf_node("B")});
    AnimationGraphContext context;
    // First the entry asked for, then the one shown before: a change from entry 0 to entry 1.
    context.selector_channels = {{1, 0}};
    // The evaluation that notices the change still shows entry 0, node 1, and records a pending
    // state that blocks the next evaluation.
    auto shown = graph.evaluate(0, 1.0f, {0, 0, 0, 1}, context);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].node, 1u);
    ASSERT_EQ(context.selector_states.size(), 1u);
    EXPECT_EQ(error_of([&] {
                  graph.evaluate(0, 1.0f, {0, 0, 0, 1}, context);
              }),
              "Animation graph pending selector requires update before evaluation");
    EXPECT_EQ(context.selector_states.size(), 1u);
    // Settling and then updating by no time at all completes the zero-time move: its state is
    // removed and the next evaluation shows entry 1, node 2.
    graph.settle_selectors(context);
    graph.update_selectors(context, 0.0f);
    EXPECT_TRUE(context.selector_states.empty());
    shown = graph.evaluate(0, 1.0f, {0, 0, 0, 1}, context);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].node, 2u);
    EXPECT_EQ(shown[0].weight, 1.0f);

    EXPECT_EQ(error_of([&] { graph.update_selectors(context, -1.0f); }),
              "Animation graph selector time is negative");

    // Two paths to one selector fail once a change is requested.
    AnimationGraph shared({slider_node({{1, 0, 0.25f}, {1, 0.75f, 1}}),
                           selector_node({2, 3}, timed_rule(1.0f)), leaf_node("A"),
                           leaf_node("B")});
    AnimationGraphContext both;
    // At 0.75 the slider gives everything to its second child, so the selector is reached once and
    // the evaluation succeeds.
    both.scalar_channels = {0.75f};
    both.selector_channels = {{1, 0}};
    EXPECT_EQ(error_of([&] { shared.evaluate(0, 1.0f, {0, 0, 0, 1}, both); }), "");
    // At 0.5 both children share the weight, and the second visit meets the state the first one
    // made.
    both.scalar_channels = {0.5f};
    // Without clearing, the state left by the evaluation above would cause the same error on the
    // first visit.
    both.selector_states.clear();
    EXPECT_EQ(error_of([&] {
                  shared.evaluate(0, 1.0f, {0, 0, 0, 1}, both);
              }),
              "Animation graph pending selector requires update before evaluation");
    // The failed evaluation keeps none of the state it began.
    EXPECT_TRUE(both.selector_states.empty());
}

TEST(AnimationGraphEvaluate, WaypointProgressTable) {
    // Node 0 selector: entry 0 node 1 (A), entry 1 node 2 (B), waypoint node 3 (W).
    auto rule = timed_rule(1.0f);
    rule.waypoints = {{3, 0.25f, 0.5f}};
    AnimationGraph graph(
        {selector_node({1, 2}, rule), leaf_node("A"), leaf_node("B"), leaf_node("W")});
    // The waypoint holds alone from 0.25 to 0.5. Before it, 0.125 is 0.125 / 0.25 = half of the
    // way from A to W; after it, 0.75 is (0.75 - 0.5) / 0.5 = half of the way from W to B.
    // Progress 0 shows A alone, with a blend of 1.
    struct Case {
        float progress;
        std::uint64_t from_node, to_node;
        float blend;
        bool blending;
    } cases[] = {
        {0.125f, 1, 3, 0.5f, true},
        {0.375f, 3, 3, 1.0f, false},
        {0.75f, 3, 2, 0.5f, true},
        {0.0f, 1, 1, 1.0f, false},
    };
    for (const auto& c : cases) {
        AnimationGraphContext context;
        // The request already equals the state's target, so the update neither reverses nor
        // retargets it.
        context.selector_channels = {{1, 1}};
        SelectorState state;
        state.node = 0;
        state.from = 0;
        state.to = 1;
        state.elapsed = 0.0f;
        context.selector_states = {state};
        graph.update_selectors(context, c.progress);
        ASSERT_EQ(context.selector_states.size(), 1u) << c.progress;
        const auto& got = context.selector_states[0];
        EXPECT_TRUE(got.resolved);
        EXPECT_EQ(got.from_node, c.from_node) << c.progress;
        EXPECT_EQ(got.to_node, c.to_node) << c.progress;
        EXPECT_FLOAT_EQ(got.blend, c.blend) << c.progress;
        EXPECT_EQ(got.blending, c.blending) << c.progress;
    }
}

TEST(AnimationGraphEvaluate, RedirectsAndContextChecks) {
    // Three entries: A -> B redirected to C; C -> B redirected back to... cycle.
    auto plain = timed_rule(1.0f);
    auto node = selector_node({1, 2, 3}, plain);
    // Moving from entry 0 to entry 1 leads to entry 2 instead, whose leaf is node 3.
    node.entries[0].rules[1].redirect = 2;
    AnimationGraph chain({node, leaf_node("A"), leaf_node("B"), leaf_node("C")});
    AnimationGraphContext context;
    context.selector_channels = {{1, 1}};
    context.selector_states = {SelectorState{0, 0, 1}};
    chain.update_selectors(context, 0.5f);
    EXPECT_EQ(context.selector_states[0].to, 2u);
    EXPECT_EQ(context.selector_states[0].to_node, 3u);

    auto looped = node;
    // Now 0 to 1 leads to 2, and 0 to 2 leads back to 1, which never ends. Building accepts this;
    // the update reports it.
    looped.entries[0].rules[2].redirect = 1;
    AnimationGraph cycle({looped, leaf_node("A"), leaf_node("B"), leaf_node("C")});
    AnimationGraphContext cyclic;
    cyclic.selector_channels = {{1, 1}};
    cyclic.selector_states = {SelectorState{0, 0, 1}};
    EXPECT_EQ(error_of([&] { cycle.update_selectors(cyclic, 0.5f); }),
              "Animation graph selector redirect cycle");
    EXPECT_FALSE(cyclic.selector_states[0].resolved);

    AnimationGraphContext big;
    big.scalar_channels.resize(4097);
    EXPECT_EQ(error_of([&] { chain.validate_context(big); }),
              "Animation graph context count exceeds supported limit");
    AnimationGraphContext twice;
    twice.selector_channels = {{0, 0}};
    twice.selector_states = {SelectorState{0, 0, 1}, SelectorState{0, 0, 1}};
    EXPECT_EQ(error_of([&] { chain.validate_context(twice); }),
              "Animation graph selector state is invalid or duplicated");
}

TEST(AnimationGraphEvaluate, ReversalRetargetAndDurationChannel) {
    // Entries 0, 1, 2 over leaves 1, 2, 3; every rule one second, reversible.
    auto reversible = timed_rule(1.0f);
    reversible.reversible = true;
    AnimationGraph graph(
        {selector_node({1, 2, 3}, reversible), leaf_node("A"), leaf_node("B"), leaf_node("C")});
    AnimationGraphContext context;
    context.selector_channels = {{1, 1}};
    context.selector_states = {SelectorState{0, 0, 1}};
    graph.update_selectors(context, 0.5f);
    EXPECT_FLOAT_EQ(context.selector_states[0].blend, 0.5f);
    // The request goes back to entry 0: the transition runs backwards and ends there.
    context.selector_channels = {{0, 0}};
    // The same time runs back: 0.5 - 0.25 = 0.25. A further 0.5 passes zero, which ends the move
    // at entry 0 and removes the state.
    graph.update_selectors(context, 0.25f);
    ASSERT_EQ(context.selector_states.size(), 1u);
    EXPECT_TRUE(context.selector_states[0].reversing);
    EXPECT_FLOAT_EQ(context.selector_states[0].blend, 0.25f);
    graph.update_selectors(context, 0.5f);
    EXPECT_TRUE(context.selector_states.empty());

    // Without reversal, a changed request retargets once the target is reached.
    AnimationGraph plain({selector_node({1, 2, 3}, timed_rule(1.0f)), leaf_node("A"),
                          leaf_node("B"), leaf_node("C")});
    AnimationGraphContext retarget;
    retarget.selector_channels = {{2, 2}};
    retarget.selector_states = {SelectorState{0, 0, 1}};
    // The whole second completes the move to entry 1, and a new one from 1 to 2 starts at progress
    // 0, so both nodes are entry 1's node 2 until time passes.
    plain.update_selectors(retarget, 1.0f);
    ASSERT_EQ(retarget.selector_states.size(), 1u);
    const auto& state = retarget.selector_states[0];
    EXPECT_EQ(state.from, 1u);
    EXPECT_EQ(state.to, 2u);
    EXPECT_EQ(state.from_node, 2u);
    EXPECT_EQ(state.to_node, 2u);
    EXPECT_EQ(state.blend, 1.0f);
    plain.update_selectors(retarget, 1.0f);
    EXPECT_TRUE(retarget.selector_states.empty());

    // Duration from a channel: (max - min) * value + min.
    auto scaled = timed_rule(1.0f);
    scaled.max_duration = 3.0f;
    scaled.duration_channel = 0;
    AnimationGraph timed({selector_node({1, 2}, scaled), leaf_node("A"), leaf_node("B")});
    AnimationGraphContext channel;
    channel.selector_channels = {{1, 1}};
    channel.selector_states = {SelectorState{0, 0, 1}};
    // The failed update does not count its time: the same half second afterwards gives a blend of
    // 0.25, not 0.5.
    EXPECT_EQ(error_of([&] { timed.update_selectors(channel, 0.5f); }),
              "Animation graph rule duration channel is absent");
    // (3 - 1) * 0.5 + 1 = 2 seconds, so half a second is a quarter of the way.
    channel.scalar_channels = {0.5f};
    timed.update_selectors(channel, 0.5f);
    EXPECT_FLOAT_EQ(channel.selector_states[0].blend, 0.25f);
    // (3 - 1) * -1 + 1 = -1; the refused update leaves the elapsed time at 0.5.
    channel.scalar_channels = {-1.0f};
    EXPECT_EQ(error_of([&] { timed.update_selectors(channel, 0.5f); }),
              "Animation graph computed selector duration is negative");
    EXPECT_FLOAT_EQ(channel.selector_states[0].elapsed, 0.5f);
}

TEST(AnimationGraphEvaluate, VisitBudget) {
    // Each slider level doubles the paths to the one below: 2^14 visits.
    std::vector<AnimationGraphNode> nodes;
    for (std::uint64_t i = 0; i < 14; ++i) {
        // Both children are the next node, and at value 0.5 both get half the weight, so the leaf
        // is reached over 2^14 = 16384 paths.
        nodes.push_back(slider_node({{i + 1, 0.0f, 0.25f}, {i + 1, 0.75f, 1.0f}}));
    }
    nodes.push_back(leaf_node("A"));
    AnimationGraph graph(nodes);
    AnimationGraphContext context;
    context.scalar_channels = {0.5f};
    EXPECT_EQ(error_of([&] {
                  graph.evaluate(0, 1.0f, {0, 0, 0, 1}, context);
              }),
              "Animation graph evaluation exceeds supported traversal budget");
    // Twelve slider levels remain: 4095 slider visits and 4096 leaf visits. Contributions to the
    // same leaf are not merged.
    EXPECT_EQ(graph.evaluate(2, 1.0f, {0, 0, 0, 1}, context).size(), 4096u);  // 8191 visits
}

// Weight conservation over random acyclic graphs against a plain recursive
// model: the contributions sum to the root weight whenever every slider's
// value reaches its first threshold.
float model_sum(const std::vector<AnimationGraphNode>& nodes, std::uint64_t n, float w,
                const AnimationGraphContext& context) {
    const auto& node = nodes[n];
    if (node.kind == 2) {
        const float v = context.scalar_channels[node.channel];
        float total = 0.0f;
        // The model takes its weights from the function the table test covers, so it checks the
        // traversal rather than the weighting.
        for (const auto& s :
             slider_weights(node.children.data(), node.children.size(), v, w, node.smooth)) {
            // s.node is a position in the child list, not a graph index.
            total += model_sum(nodes, node.children[s.node].node, s.weight, context);
        }
        return total;
    }
    if (node.kind == 3) {
        // A selector passes the full weight to the entry shown before, which fits here because no
        // change is requested.
        return model_sum(nodes, node.entries[context.selector_channels[node.channel].previous].node,
                         w, context);
    }
    return w;
}

TEST(AnimationGraphEvaluate, RandomGraphsConserveWeight) {
    // A fixed seed with plain remainders, not library distributions, gives the same graphs on each
    // platform and run.
    std::mt19937 rng(45);
    for (int round = 0; round < 200; ++round) {
        const std::size_t count = 2 + rng() % 30;
        std::vector<AnimationGraphNode> nodes(count);
        AnimationGraphContext context;
        // Node i only refers to higher indices; the last nodes are leaves.
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t above = count - 1 - i;
            // The last node has nothing above it, so it must be a leaf, and the remainders by
            // above never divide by zero.
            const unsigned pick = above == 0 ? 0 : rng() % 3;
            if (pick == 0) {
                nodes[i] = leaf_node("K" + std::to_string(i));
            } else if (pick == 1) {
                const std::size_t children = 1 + rng() % 4;
                std::vector<GraphSliderChild> list;
                float at = 0.0f;
                for (std::size_t c = 0; c < children; ++c) {
                    // Thresholds rise from 0 in steps of 0, 1 or 2 eighths, so they are ordered,
                    // may touch, and a channel value from 0 up reaches the first.
                    const float start = at;
                    const float end = start + 0.125f * static_cast<float>(rng() % 3);
                    at = end + 0.125f * static_cast<float>(rng() % 3);
                    list.push_back({i + 1 + rng() % above, start, end});
                }
                // The size before the push is the index of the value pushed below, so the node
                // must be made first.
                nodes[i] = slider_node(list, context.scalar_channels.size());
                nodes[i].smooth = rng() % 2 == 0;
                // Runs from 0 to 2.4375; four children end at 1.75 at the most, so values past the
                // last threshold can occur.
                context.scalar_channels.push_back(0.0625f * static_cast<float>(rng() % 40));
            } else {
                const std::size_t entries = 1 + rng() % 3;
                std::vector<std::uint64_t> targets;
                for (std::size_t e = 0; e < entries; ++e) targets.push_back(i + 1 + rng() % above);
                nodes[i] =
                    selector_node(targets, timed_rule(0.5f), context.selector_channels.size());
                const std::uint64_t chosen = rng() % entries;
                // Request and previous entry are equal, so no transition starts and a selector
                // with several paths to it can be evaluated.
                context.selector_channels.push_back({chosen, chosen});
            }
        }
        AnimationGraph graph(nodes);
        const float w = 0.25f + static_cast<float>(rng() % 8) * 0.125f;
        const auto got = graph.evaluate(0, w, {0, 0, 0, 1}, context);
        float sum = 0.0f;
        for (const auto& c : got) sum += c.weight;
        // The first check compares with the model, the second with the root weight; the tolerance
        // covers rounding in the float sums.
        EXPECT_NEAR(sum, model_sum(nodes, 0, w, context), 1e-5f) << round;
        EXPECT_NEAR(sum, w, 1e-5f) << round;
    }
}

}  // namespace
}  // namespace tovik
