/*
 * Checks the animation player from the outside: single math helpers first, then whole steps over a
 * small scene. A step takes hosts that name graph roots, turns the weighted leaves they reach into
 * groups with clocks, samples clips into bone poses, moves the root anchors and leaves world
 * matrices in the state. State carries over from one step to the next, so tests about phase, idle
 * groups or clip bindings depend on the order and number of their steps. Failures are compared by
 * their exact message, and an empty message stands for success.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "animation_player.h"
#include "error_text.h"
#include "player_scene.h"

namespace tovik::player_tests {
namespace {

using test::error_of;
using test::PlayerScene;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The smallest subnormal float. Small multiples of it stay subnormal, which makes it an input for
// the flush-to-zero cases.
constexpr float kTiny = std::numeric_limits<float>::denorm_min();

// Returns an active, unfrozen-by-choice host: frozen is not set here, so it keeps the struct's own
// default. Tests that need an inactive or frozen host change the returned value, since neither
// flag is a parameter.
AnimationPlayerHost host(std::uint64_t key, std::uint64_t root, float weight = 1.0f,
                         float phase = 0.0f) {
    AnimationPlayerHost h;
    h.key = key;
    h.root = root;
    h.weight = weight;
    h.initial_phase = phase;
    h.active = true;
    return h;
}

// Runs one step inside the error catcher and returns its message, empty if the step went through.
// The state is taken by reference, so a step that succeeds advances the caller's state; table
// tests therefore build a new state for each case.
std::string step_error(PlayerScene& scene, AnimationPlayerState& state, const AnimationGraph& graph,
                       const std::vector<AnimationPlayerHost>& hosts, float elapsed,
                       const AnimationSurvivors& survivors = {}) {
    return error_of([&] {
        AnimationPlayer::step(state, graph, scene.skeleton, scene.clips, hosts, elapsed, {},
                              survivors);
    });
}

TEST(AnimationPlayerState, ExtentsAndDuplicateAnchors) {
    const SkeletonDefinition skeleton = test::chain_skeleton(3);
    // Keys 0 to 255, all distinct, so the largest accepted anchor list cannot trip the duplicate
    // check. The list of 257 is distinct for the same reason: its error can only come from the
    // extent.
    std::vector<std::uint32_t> many(256);
    for (std::uint32_t i = 0; i < many.size(); ++i) many[i] = i;
    std::vector<std::uint32_t> too_many(257);
    for (std::uint32_t i = 0; i < too_many.size(); ++i) too_many[i] = i;
    struct Case {
        std::vector<std::uint32_t> anchors;
        std::uint64_t channels;
        std::uint64_t selectors;
        std::string error;
    };
    // Each extent is tried one past its limit while the others stay small: 257 anchors, 4097
    // channels, 4097 selectors, and also no anchors at all. The duplicates sit side by side, at
    // the two ends, and at the tail of the list, so a check that compared only neighbours would
    // miss {5, 6, 7, 8, 5}.
    const std::vector<Case> cases = {
        {many, 4096, 4096, ""},
        {too_many, 1, 1, "Animation player registry extent"},
        {{1}, 4097, 1, "Animation player registry extent"},
        {{1}, 1, 4097, "Animation player registry extent"},
        {{}, 1, 1, "Animation player registry extent"},
        {{5, 5}, 1, 1, "Animation player duplicate anchor"},
        {{5, 6, 7, 8, 5}, 1, 1, "Animation player duplicate anchor"},
        {{9, 6, 7, 7}, 1, 1, "Animation player duplicate anchor"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            error_of([&] { AnimationPlayerState(skeleton, c.anchors, c.channels, c.selectors); }),
            c.error)
            << c.anchors.size() << " " << c.channels << " " << c.selectors;
    }
    const std::vector<std::uint32_t> one{1};
    // The skeleton bound has its own message, so the other arguments are kept valid here: one
    // anchor, one channel, one selector.
    EXPECT_EQ(error_of([&] { AnimationPlayerState(test::chain_skeleton(33), one, 1, 1); }),
              "Animation pose skeleton must have 1..32 bones");
}

TEST(AnimationPlayerState, FreshStateHoldsTheBindPose) {
    // The root has parent -1, so its world matrix is just its own translation: 3, 4, 5 in elements
    // 12 to 14. The other nodes hang below it in a chain, which makes their bind matrices depend
    // on their parents.
    std::vector<test::SkeletonNodeSpec> nodes = {
        {-1, 0, {3.0f, 4.0f, 5.0f}}, {0, 1, {1.0f, 0.0f, 0.0f}}, {1, 2, {0.0f, 2.0f, 0.0f}}};
    const auto skeleton = read_skeleton_definition(test::write_skeleton(nodes));
    const std::vector<std::uint32_t> anchors{7, 9};
    const AnimationPlayerState state(*skeleton, anchors, 3, 2);
    const std::vector<SkeletonBindBone> bind = skeleton_bind_pose(*skeleton);
    ASSERT_EQ(state.world_matrices.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(state.world_matrices[i], bind[i].bind) << i;
    EXPECT_EQ(state.world_matrices[0][12], 3.0f);
    EXPECT_EQ(state.world_matrices[0][14], 5.0f);
    // Channels start at zero and the playback rate at one, so a state steps at normal speed with
    // no setup. Facing starts as four zeros, which is not the identity rotation (0, 0, 0, 1).
    EXPECT_EQ(state.scalar_channels, std::vector<float>(3, 0.0f));
    ASSERT_EQ(state.selector_channels.size(), 2u);
    ASSERT_EQ(state.anchors.size(), 2u);
    EXPECT_EQ(state.anchors[1].key, 9u);
    EXPECT_EQ(state.playback_rate, 1.0f);
    EXPECT_EQ(state.facing, (Float4{0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST(AnimationPlayerMath, NormaliseInBothPrecisions) {
    const float sub = kTiny * 5.0f;
    struct Case {
        Float4 input;
        Float4 expected;
    };
    // Zero, negative zero and subnormal inputs all give the identity rotation instead of a
    // division by zero. For 1e-30 the square, 1e-60, is below the smallest float and becomes zero
    // although the input is not. The expected factor there is about 6.8e38, past the largest
    // float, so the product is formed in double and only the result, about 680.6, is narrowed.
    const std::vector<Case> cases = {
        {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
        {{-0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
        {{sub, -sub, sub, sub}, {0.0f, 0.0f, 0.0f, 1.0f}},
        {{0.0f, 0.0f, 3.0f, 4.0f}, {0.0f, 0.0f, 0.6f, 0.8f}},
        // The squared length underflows: the components are scaled, not normalised.
        {{0.0f, 0.0f, 0.0f, 1e-30f},
         {0.0f, 0.0f, 0.0f, static_cast<float>(1e-30f * 16777215.0 * std::ldexp(1.0, 105))}},
    };
    for (const Case& c : cases) {
        const Float4 precise = player_math::normalize_precise(c.input);
        const Float4 single = player_math::normalize_single(c.input);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(precise[i], c.expected[i]) << c.input[3] << " " << i;
            EXPECT_FLOAT_EQ(single[i], c.expected[i]) << c.input[3] << " " << i;
        }
    }
    // The double-precision reciprocal differs from the single one in the last bit.
    const Float4 q{0.1f, 0.2f, 0.3f, 0.7f};
    // Both expectations start from the same single-precision squared length, about 0.63, and part
    // only at the reciprocal root. Both give a last component near 0.882. The comparisons are
    // exact, so changing the order of this sum, or the precision of a step in the helpers, can
    // fail them by one bit.
    const float squared = 0.1f * 0.1f + 0.2f * 0.2f + 0.3f * 0.3f + 0.7f * 0.7f;
    const double k = 1.0 / std::sqrt(static_cast<double>(squared));
    EXPECT_EQ(player_math::normalize_precise(q)[3], static_cast<float>(0.7 * k));
    EXPECT_EQ(player_math::normalize_single(q)[3], 0.7f * (1.0f / std::sqrt(squared)));
    // A NaN or infinite component raises an error in either precision and does not spread into the
    // result.
    EXPECT_EQ(error_of([] {
                  player_math::normalize_single({kNaN, 0.0f, 0.0f, 1.0f});
              }),
              "Animation player nonfinite value");
    EXPECT_EQ(error_of([] {
                  player_math::normalize_precise({0.0f, kInf, 0.0f, 1.0f});
              }),
              "Animation player nonfinite value");
}

TEST(AnimationPlayerMath, GuardedOperationsFlushAndAlign) {
    // The product, -1e-40, is subnormal and is flushed to zero with its sign kept. The bits are
    // compared because -0.0f == 0.0f holds, so a plain comparison would not notice a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(player_math::mul(-1e-20f, 1e-20f)),
              std::bit_cast<std::uint32_t>(-0.0f));
    EXPECT_EQ(player_math::add(kTiny, 1.0f), 1.0f);
    // 3e38 times 10 overflows to infinity, which is reported as an error at the operation itself.
    EXPECT_EQ(error_of([] { player_math::mul(3e38f, 10.0f); }), "Animation player nonfinite value");
    Float4 accumulator{1.0f, 0.0f, 0.0f, 0.0f};
    // The added value and the reference have a dot product of -1, so the value goes in with its
    // sign flipped: 1 + 1 = 2 and 0 - 0.5 = -0.5. A quaternion and its negation are the same
    // rotation, and without the flip opposite signs would cancel out. The next call has a dot
    // product of +1 and adds its value unchanged.
    player_math::aligned_accumulate(accumulator, {-1.0f, 0.0f, 0.0f, 0.5f},
                                    {1.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(accumulator, (Float4{2.0f, 0.0f, 0.0f, -0.5f}));
    player_math::aligned_accumulate(accumulator, {1.0f, 0.0f, 0.0f, 0.0f},
                                    {1.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(accumulator, (Float4{3.0f, 0.0f, 0.0f, -0.5f}));
}

TEST(AnimationPlayerMath, ContributionMerge) {
    // A contribution of weight zero counts as empty: the merge replaces it whole, node included,
    // so the node changes from 4 to 9 and the rotation is stored as given, not yet scaled by its
    // weight.
    AnimationPlayerContribution empty{4, 0.0f, false, {}};
    player_math::merge_contribution(empty, {9, 0.5f, true, {0.0f, 0.0f, 1.0f, 0.0f}});
    EXPECT_EQ(empty.node, 9u);
    EXPECT_EQ(empty.weight, 0.5f);
    EXPECT_TRUE(empty.single);
    EXPECT_EQ(empty.rotation, (Float4{0.0f, 0.0f, 1.0f, 0.0f}));

    // The second merge is where weighting begins. The stored rotation is scaled by its weight 0.5
    // and the new one by 0.25, giving (0, 0, 0.5, 0.25), while the weights add up to 0.75.
    // Clearing the single flag records that the rotation is now a weighted sum.
    player_math::merge_contribution(empty, {9, 0.25f, true, {0.0f, 0.0f, 0.0f, 1.0f}});
    EXPECT_FALSE(empty.single);
    EXPECT_EQ(empty.weight, 0.75f);
    EXPECT_EQ(empty.rotation, (Float4{0.0f, 0.0f, 0.5f, 0.25f}));
    // Not single any more: the stored rotation is already weighted.
    player_math::merge_contribution(empty, {9, 0.25f, true, {0.0f, 0.0f, 0.0f, 1.0f}});
    // Only the incoming rotation is scaled: w becomes 0.25 + 0.25 = 0.5 and z stays 0.5. Scaling
    // the stored sum again by its weight 0.75 would have cut z to 0.375.
    EXPECT_EQ(empty.rotation, (Float4{0.0f, 0.0f, 0.5f, 0.5f}));
    EXPECT_EQ(empty.weight, 1.0f);

    AnimationPlayerContribution broken{1, kNaN, true, {}};
    EXPECT_EQ(error_of([&] {
                  player_math::merge_contribution(broken, {1, 1.0f, true, {}});
              }),
              "Animation player nonfinite value");
}

// After every step the world matrices are the walk of that step's locals over
// the skeleton as it stands, whether the pose moved, held still, the
// skeleton's parents changed under a held pose, or the matrices were written
// over between steps.
TEST(AnimationPlayerStep, WorldMatricesAreTheWalkOfTheStepsLocals) {
    struct Case {
        const char* what;
        bool playing;
        // Called after a step has been checked, so whatever it changes is judged by the following
        // step.
        std::function<void(PlayerScene&, AnimationPlayerState&)> between;
    };
    const std::vector<Case> cases = {
        {"a held pose", false, [](PlayerScene&, AnimationPlayerState&) {}},
        {"a moving pose", true, [](PlayerScene&, AnimationPlayerState&) {}},
        {"a parent changed", false,
         [](PlayerScene& scene, AnimationPlayerState&) {
             // Switches node 2 between parents 0 and 1. Both come before it, so the parent-first
             // order of the nodes holds, while a world matrix kept from the step before would be
             // wrong even though no local has moved.
             scene.skeleton.nodes[2].parent = scene.skeleton.nodes[2].parent == 1 ? 0 : 1;
         }},
        {"the matrices written over", false,
         [](PlayerScene&, AnimationPlayerState& state) {
             // Damages the output alone and leaves the locals as they were. A step that skipped
             // the walk because the pose had not changed would keep the shifted matrices.
             for (Matrix16& m : state.world_matrices) m[12] += 5.0f;
         }},
        {"a root moved", false,
         [](PlayerScene&, AnimationPlayerState& state) { state.root_local[13] += 0.5f; }},
    };
    // Flattens the matrices to raw bit patterns, so the two walks must agree to the last bit,
    // including the sign of zeros.
    const auto bits = [](const std::vector<Matrix16>& matrices) {
        std::vector<std::uint32_t> out;
        for (const Matrix16& m : matrices)
            for (float v : m) out.push_back(std::bit_cast<std::uint32_t>(v));
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerScene scene;
        const AnimationGraph graph({test::scene_leaf("walk", 1.0f)});
        AnimationPlayerState state = scene.state();
        // With no hosts nothing plays and the pose holds still; with one host the walk clip moves
        // it on every step.
        const std::vector<AnimationPlayerHost> hosts =
            c.playing ? std::vector<AnimationPlayerHost>{host(1, 0)}
                      : std::vector<AnimationPlayerHost>{};
        for (int i = 0; i < 4; ++i) {
            AnimationPlayer::step(state, graph, scene.skeleton, scene.clips, hosts, 0.25f, {}, {});
            // The walk takes one local matrix per node in node order: node 0's is kept apart in
            // root_local, and bone_poses supplies the nodes after it. The locals are read after
            // the step, so the expectation uses the root as the step left it.
            std::vector<Matrix16> locals{state.root_local};
            for (const BonePose& pose : state.bone_poses) locals.push_back(pose.local);
            std::vector<Matrix16> walked;
            skeleton_world_pose_into(scene.skeleton, locals, walked);
            EXPECT_EQ(bits(state.world_matrices), bits(walked)) << "step " << i;
            c.between(scene, state);
        }
    }
}

TEST(AnimationPlayerStep, LoopingClipEndToEnd) {
    PlayerScene scene;
    const AnimationGraph graph({test::scene_leaf("walk", 1.0f)});
    AnimationPlayerState state = scene.state();
    const std::vector<AnimationPlayerHost> hosts{host(1, 0)};
    const int frames = 7;
    const float dt = 0.25f;
    for (int i = 0; i < frames; ++i) {
        AnimationPlayer::step(state, graph, scene.skeleton, scene.clips, hosts, dt, {}, {});
    }
    ASSERT_EQ(state.groups.size(), 1u);
    // Seven frames of 0.25 over a duration of 1 make 1.75, which wraps to a phase of 0.75. These
    // values are exact in binary, so the phase can be compared for equality.
    const float phase = std::fmod(frames * dt / 1.0f, 1.0f);
    EXPECT_EQ(state.groups[0].clock.phase, phase);

    const AnimationClip& clip = scene.clips.at("walk");
    std::vector<BonePose> expected = make_bone_poses(scene.skeleton);
    // Rebuilds the expected pose without the player: the clip is sampled at the final phase and
    // blended as a single contribution of weight one. A step must therefore derive the pose from
    // the current phase alone, with nothing left over from earlier frames.
    const PoseContribution only{1.0f, sample_clip(clip, scene.skeleton, phase,
                                                  leaf_playback_controls(graph.nodes()[0].leaf))};
    blend_bone_poses(expected, std::span(&only, 1));
    ASSERT_EQ(state.bone_poses.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(state.bone_poses[i].local, expected[i].local) << i;
    }
    // Each frame the root moves by its delta: 2 units per interval, 4
    // intervals per second.
    const AnimationRootAnchor& anchor = state.anchors[0];
    // 2 * 4 * 7 * 0.25 = 14 units. The root goes on adding up across the wrap of the phase at 1
    // and does not jump back with the loop.
    EXPECT_FLOAT_EQ(anchor.root_state.position[0], 2.0f * 4.0f * frames * dt);
    EXPECT_EQ(anchor.root_state.position[1], 0.0f);
    EXPECT_EQ(anchor.weight, 1.0f);
    EXPECT_FLOAT_EQ(state.weighted_anchor_translation[0], 2.0f * 4.0f * frames * dt);
    EXPECT_EQ(state.weighted_anchor_translation[3], 1.0f);
    // The root carries translation, so node 0's local translation is reset.
    EXPECT_EQ(state.root_local[12], 0.0f);
    const std::vector<Matrix16> locals = [&] {
        std::vector<Matrix16> l{state.root_local};
        for (const BonePose& p : state.bone_poses) l.push_back(p.local);
        return l;
    }();
    EXPECT_EQ(state.world_matrices, skeleton_world_pose(scene.skeleton, locals));
}

TEST(AnimationPlayerStep, FrameLimitsAndHosts) {
    PlayerScene scene;
    const AnimationGraph graph({test::scene_leaf("walk")});
    std::vector<AnimationPlayerHost> too_many;
    for (std::uint64_t k = 0; k < 257; ++k) too_many.push_back(host(k, 0));
    AnimationPlayerHost inactive = host(3, 0);
    inactive.active = false;
    struct Case {
        std::vector<AnimationPlayerHost> hosts;
        float elapsed;
        std::string error;
    };
    // Negative zero is accepted as elapsed time because it is not less than zero. The duplicate
    // check covers inactive hosts too, here two with key 3. An initial phase may be anything from
    // 0 to 1 with both ends included, so 1.0 passes and 1.01 does not. Root 5 fails because the
    // graph has only node 0.
    const std::vector<Case> cases = {
        {{host(1, 0)}, 0.0f, ""},
        {{host(1, 0)}, -0.0f, ""},
        {{host(1, 0)}, -0.25f, "Animation player frame extent or time"},
        {{host(1, 0)}, kNaN, "Animation player nonfinite value"},
        {{host(1, 0)}, kInf, "Animation player nonfinite value"},
        {too_many, 0.1f, "Animation player frame extent or time"},
        {{inactive, inactive}, 0.1f, "Animation player duplicate host"},
        {{host(1, 0, 1.0f, kNaN)}, 0.1f, "Animation player nonfinite value"},
        {{host(1, 0, 1.0f, -0.01f)}, 0.1f, "Animation player initial phase"},
        {{host(1, 0, 1.0f, 1.01f)}, 0.1f, "Animation player initial phase"},
        {{host(1, 0, 1.0f, 1.0f)}, 0.1f, ""},
        {{host(1, 5)}, 0.1f, "Animation graph root or weight is invalid"},
    };
    for (const Case& c : cases) {
        AnimationPlayerState state = scene.state();
        EXPECT_EQ(step_error(scene, state, graph, c.hosts, c.elapsed), c.error)
            << c.hosts.size() << " " << c.elapsed;
    }
    // The rate is read from the state at each step, so a bad value set between frames is caught by
    // the next one. NaN has its own message: it is not less than zero, so a test for negative
    // values alone would let it through.
    AnimationPlayerState state = scene.state();
    state.playback_rate = -1.0f;
    EXPECT_EQ(step_error(scene, state, graph, {host(1, 0)}, 0.1f),
              "Animation player negative playback rate");
    state.playback_rate = kNaN;
    EXPECT_EQ(step_error(scene, state, graph, {host(1, 0)}, 0.1f),
              "Animation player nonfinite value");
}

// Frame 1 plays the host's root; frames 2 and 3 list the host as given.
TEST(AnimationPlayerStep, StaleGroupSurvival) {
    PlayerScene scene;
    // Group -1 marks a leaf that gets a group of its own, while the two leaves with id 7 belong to
    // a numbered group. Only the loop flag differs between nodes 1 and 2, which isolates its
    // effect on survival.
    const AnimationGraph graph({test::scene_leaf("walk", 1.0f, true, -1),
                                test::scene_leaf("run", 1.0f, true, 7),
                                test::scene_leaf("stop", 1.0f, false, 7)});
    struct Case {
        std::uint64_t root;
        bool listed;  // frames 2 and 3 list the host, inactive
        std::size_t after_second;
        std::size_t after_third;
    };
    const std::vector<Case> cases = {
        {0, true, 1, 0},   // a singleton lives one idle frame
        {1, true, 1, 1},   // a looping group lives while its host is listed
        {2, true, 1, 0},   // a group that stopped looping does not
        {0, false, 0, 0},  // an unlisted host loses its groups at once
        {1, false, 0, 0},
    };
    for (const Case& c : cases) {
        AnimationPlayerState state = scene.state();
        std::vector<AnimationPlayerHost> hosts{host(1, c.root)};
        AnimationPlayer::step(state, graph, scene.skeleton, scene.clips, hosts, 0.1f, {}, {});
        ASSERT_EQ(state.groups.size(), 1u);
        hosts[0].active = false;
        // The host list stays the same length, but the key that owns the group is no longer in it.
        // Survival thus depends on finding the key, not on whether there are any hosts.
        if (!c.listed) hosts[0].key = 2;
        AnimationPlayer::step(state, graph, scene.skeleton, scene.clips, hosts, 0.1f, {}, {});
        EXPECT_EQ(state.groups.size(), c.after_second) << c.root << c.listed;
        if (!state.groups.empty()) {
            // A group that outlives its host's activity is kept idle with its clock back at zero,
            // so it does not hold the phase reached in the first frame.
            EXPECT_FALSE(state.groups[0].active);
            EXPECT_EQ(state.groups[0].clock.phase, 0.0f);
        }
        AnimationPlayer::step(state, graph, scene.skeleton, scene.clips, hosts, 0.1f, {}, {});
        EXPECT_EQ(state.groups.size(), c.after_third) << c.root << c.listed;
    }
}

TEST(AnimationPlayerStep, FrozenHostKeepsItsPhase) {
    PlayerScene scene;
    const AnimationGraph graph({test::scene_leaf("walk", 2.0f)});
    AnimationPlayerState state = scene.state();
    std::vector<AnimationPlayerHost> hosts{host(1, 0, 1.0f, 0.5f)};
    hosts[0].frozen = true;
    for (int i = 0; i < 3; ++i) {
        AnimationPlayer::step(state, graph, scene.skeleton, scene.clips, hosts, 0.25f, {}, {});
        ASSERT_EQ(state.groups.size(), 1u);
        EXPECT_EQ(state.groups[0].clock.phase, 0.5f);
        EXPECT_TRUE(state.groups[0].frozen);
    }
    // Once thawed, the clock goes on from the held phase: 0.25 over a duration of 2 adds 0.125,
    // giving 0.625. The time that passed while frozen is not made up.
    hosts[0].frozen = false;
    AnimationPlayer::step(state, graph, scene.skeleton, scene.clips, hosts, 0.25f, {}, {});
    EXPECT_EQ(state.groups[0].clock.phase, 0.625f);
}

TEST(AnimationPlayerStep, UnresolvedClipOnlyAtNonzeroWeight) {
    PlayerScene scene;
    const AnimationGraph graph({test::scene_leaf("missing")});
    // At weight zero the missing clip is never needed and the frame succeeds; at 0.5 it has to be
    // sampled and the error names it.
    for (float weight : {0.0f, 0.5f}) {
        AnimationPlayerState state = scene.state();
        EXPECT_EQ(step_error(scene, state, graph, {host(1, 0, weight)}, 0.1f),
                  weight == 0.0f ? "" : "Animation player unresolved clip: missing");
    }
}

// A model's clips are found by name once for its graph and library, and by
// node in every frame after; a clip added to the library, a library emptied
// and filled again, another library or a copy of the graph is looked up
// afresh, and the pose follows the clip the node names now.
TEST(AnimationPlayerStep, ClipsAreFoundByNameOnceAGraphAndLibraryAreBound) {
    PlayerScene scene;
    const AnimationGraph graph({test::scene_slider(1, 2), test::scene_leaf("walk"), test::scene_leaf("late")});
    const std::vector<AnimationPlayerHost> hosts{host(1, 0)};
    AnimationPlayerState state = scene.state();
    const auto lookups = [&state] { return state.scratch.clips.lookups(); };
    // "late" is not in the library yet: its weight is zero at the slider's
    // start, so the frame plays on.
    for (int frame = 0; frame < 5; ++frame)
        AnimationPlayer::step(state, graph, scene.skeleton, scene.clips, hosts, 0.1f, {}, {});
    EXPECT_EQ(lookups(), 1u);
    // A node whose clip is not in the library and a node index outside the graph both give null,
    // so a null result alone does not tell the two apart.
    EXPECT_EQ(state.scratch.clips.clip(2), nullptr);
    EXPECT_EQ(state.scratch.clips.clip(1), &scene.clips.at("walk"));
    EXPECT_EQ(state.scratch.clips.clip(99), nullptr);

    // The frame copy of a model is assigned from it every frame: the copy
    // keeps its own binding.
    AnimationPlayerState copy = state;
    for (int frame = 0; frame < 3; ++frame) {
        copy = state;
        AnimationPlayer::step(copy, graph, scene.skeleton, scene.clips, hosts, 0.1f, {}, {});
    }
    EXPECT_EQ(copy.scratch.clips.lookups(), 1u);

    scene.clips.emplace("late", test::scene_clip(0.4f));
    AnimationPlayer::step(state, graph, scene.skeleton, scene.clips, hosts, 0.1f, {}, {});
    EXPECT_EQ(lookups(), 2u);
    EXPECT_EQ(state.scratch.clips.clip(2), &scene.clips.at("late"));

    // Emptied and filled again to the same size, the library's clips are
    // elsewhere: looked up again, never read where they were.
    AnimationClipLibrary refilled = scene.clips;
    scene.clips.clear();
    for (const auto& [name, clip] : refilled) scene.clips.emplace(name, clip);
    AnimationPlayer::step(state, graph, scene.skeleton, scene.clips, hosts, 0.1f, {}, {});
    EXPECT_EQ(lookups(), 3u);
    EXPECT_EQ(state.scratch.clips.clip(1), &scene.clips.at("walk"));

    AnimationPlayer::step(state, graph, scene.skeleton, refilled, hosts, 0.1f, {}, {});
    EXPECT_EQ(lookups(), 4u);
    EXPECT_EQ(state.scratch.clips.clip(1), &refilled.at("walk"));

    // A copied graph has equal nodes but a serial of its own, so it is bound afresh. Two steps
    // follow and the count rises by one, which shows that the new binding is then reused.
    const AnimationGraph copied = graph;
    EXPECT_NE(copied.serial(), graph.serial());
    AnimationPlayer::step(state, copied, scene.skeleton, refilled, hosts, 0.1f, {}, {});
    AnimationPlayer::step(state, copied, scene.skeleton, refilled, hosts, 0.1f, {}, {});
    EXPECT_EQ(lookups(), 5u);

    // A clip the library loses is unresolved in the next frame that plays it.
    refilled.erase("walk");
    EXPECT_EQ(error_of([&] {
                  AnimationPlayer::step(state, copied, scene.skeleton, refilled, hosts, 0.1f, {}, {});
              }),
              "Animation player unresolved clip: walk");
}

TEST(AnimationPlayerStep, SurvivorsReorderStablyAndDrop) {
    PlayerScene scene;
    // Host 10 plays the slider (two singleton groups), host 20 a leaf.
    const AnimationGraph graph({test::scene_slider(1, 2), test::scene_leaf("walk"),
                                test::scene_leaf("run"), test::scene_leaf("stop", 1.0f, false)});
    const std::vector<AnimationPlayerHost> hosts{host(10, 0), host(20, 3)};
    struct Case {
        std::vector<std::uint64_t> keep;
        std::vector<std::uint64_t> expected;  // the groups' nodes in order
        std::string error;
    };
    // The returned keys decide both which hosts stay and their order, while the groups of one host
    // keep their order among themselves: {20, 10} gives nodes 3, 1, 2. A key without groups, 77,
    // is ignored. The last list is too long and also full of repeats, and the length is what gets
    // reported.
    const std::vector<Case> cases = {
        {{10, 20}, {1, 2, 3}, ""},
        {{20, 10}, {3, 1, 2}, ""},
        {{20}, {3}, ""},
        {{}, {}, ""},
        {{10, 77}, {1, 2}, ""},
        {{20, 10, 20}, {}, "Animation player duplicate surviving host"},
        {std::vector<std::uint64_t>(257, 5), {}, "Animation player surviving host limit"},
    };
    for (const Case& c : cases) {
        AnimationPlayerState state = scene.state();
        // Halfway along the slider both of its leaves have weight, so host 10 contributes two
        // groups and the callback sees three in all. At the slider's start one leaf would have
        // weight zero.
        state.scalar_channels[0] = 0.5f;
        std::size_t seen = 0;
        const std::string error =
            step_error(scene, state, graph, hosts, 0.1f,
                       [&](std::vector<AnimationPlayerGroup>& groups, AnimationPlayerState& s) {
                           seen = groups.size();
                           // The callback receives the state being stepped itself, not a copy, and
                           // the group list before any group has been dropped.
                           EXPECT_EQ(&s, &state);
                           return c.keep;
                       });
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(seen, 3u);
        if (!c.error.empty()) continue;
        std::vector<std::uint64_t> nodes;
        for (const AnimationPlayerGroup& g : state.groups) nodes.push_back(g.contributions[0].node);
        EXPECT_EQ(nodes, c.expected);
    }
    AnimationPlayerState state = scene.state();
    EXPECT_EQ(step_error(scene, state, graph, hosts, 0.1f,
                         [](std::vector<AnimationPlayerGroup>& groups, AnimationPlayerState&) {
                             // The callback may edit the group list in place, so its size is
                             // checked again afterwards. The returned key is valid, which leaves
                             // the 4097 groups as the only cause of the error.
                             groups.resize(4097, groups[0]);
                             return std::vector<std::uint64_t>{10};
                         }),
              "Animation player callback group limit");
}

TEST(AnimationPlayerStep, GroupedLeavesShareOneClock) {
    PlayerScene scene;
    // Two leaves of group 3 (durations 1 and 3) under one slider: one group
    // whose mean duration is 2.
    AnimationGraph graph({test::scene_slider(1, 2), test::scene_leaf("walk", 1.0f, true, 3),
                          test::scene_leaf("run", 3.0f, true, 3)});
    AnimationPlayerState state = scene.state();
    state.scalar_channels[0] = 0.5f;
    AnimationPlayer::step(state, graph, scene.skeleton, scene.clips,
                          std::vector<AnimationPlayerHost>{host(1, 0)}, 0.5f, {}, {});
    ASSERT_EQ(state.groups.size(), 1u);
    const AnimationPlayerGroup& group = state.groups[0];
    EXPECT_EQ(group.group_id, 3);
    EXPECT_EQ(group.contributions.size(), 2u);
    EXPECT_EQ(group.weight, 1.0f);
    // Each leaf weighs 0.5, so the duration is 0.5 * 1 + 0.5 * 3 = 2, and 0.5 elapsed moves the
    // shared clock by 0.25. Separate clocks would have reached 0.5 and about 0.167.
    EXPECT_EQ(group.weighted_duration, 2.0f);
    EXPECT_EQ(group.clock.phase, 0.25f);
    EXPECT_TRUE(group.clock.loop);
}

// Hosts whose group ids collide keep apart, in whatever order they come;
// a leaf joins the first of its host's groups that takes it.
TEST(AnimationPlayerStep, LeavesJoinTheirOwnHostsFirstGroup) {
    PlayerScene scene;
    const AnimationGraph graph({test::scene_slider(1, 2), test::scene_leaf("walk", 1.0f, true, 5),
                                test::scene_leaf("run", 2.0f, true, -1)});
    AnimationPlayerState state = scene.state();
    state.scalar_channels[0] = 0.5f;
    // Writes each group as host/group:contributions@phase in stored order, so one comparison
    // covers ownership, order, membership and clocks.
    const auto layout = [&] {
        std::vector<std::string> out;
        for (const AnimationPlayerGroup& g : state.groups) {
            out.push_back(std::to_string(g.host_key) + "/" + std::to_string(g.group_id) + ":" +
                          std::to_string(g.contributions.size()) + "@" +
                          std::to_string(g.clock.phase));
        }
        return out;
    };
    const std::vector<AnimationPlayerHost> forward{host(10, 0), host(20, 0, 1.0f, 0.5f)};
    AnimationPlayer::step(state, graph, scene.skeleton, scene.clips, forward, 0.25f, {}, {});
    // With 0.25 elapsed the walk (duration 1) gains 0.25 and the run (duration 2) gains 0.125.
    // Host 20 starts from phase 0.5, so its groups read 0.75 and 0.625.
    EXPECT_EQ(layout(), (std::vector<std::string>{"10/5:1@0.250000", "10/-1:1@0.125000",
                                                  "20/5:1@0.750000", "20/-1:1@0.625000"}));
    const std::vector<AnimationPlayerHost> reversed{forward[1], forward[0]};
    AnimationPlayer::step(state, graph, scene.skeleton, scene.clips, reversed, 0.25f, {}, {});
    // The stored groups keep their order although the hosts now come reversed, and each clock goes
    // on from its own phase. Host 20's walk reaches 0.75 + 0.25 = 1 and wraps to 0.
    EXPECT_EQ(layout(), (std::vector<std::string>{"10/5:1@0.500000", "10/-1:1@0.250000",
                                                  "20/5:1@0.000000", "20/-1:1@0.750000"}));
    // A second group 5 of host 10 at the end, and one of host 10's singletons
    // copied in front: each leaf joins the first that takes it.
    state.groups.push_back(state.groups[0]);
    state.groups.insert(state.groups.begin(), state.groups[1]);
    AnimationPlayer::step(state, graph, scene.skeleton, scene.clips, reversed, 0.25f, {}, {});
    // The copied singleton in front takes the leaf and moves from 0.25 to 0.375, so the one it was
    // copied from goes idle with phase 0. Group 5 likewise plays in its earlier place, reaching
    // 0.75, and the copy at the end is left without contributions.
    EXPECT_EQ(layout(),
              (std::vector<std::string>{"10/-1:1@0.375000", "10/5:1@0.750000", "10/-1:1@0.000000",
                                        "20/5:1@0.250000", "20/-1:1@0.875000", "10/5:0@0.000000"}));
}

TEST(AnimationPlayerStep, NoWeightedAnchorLeavesIdentityAccumulators) {
    PlayerScene scene;
    const AnimationGraph graph({test::scene_leaf("walk")});
    AnimationPlayerState state = scene.state();
    // Seeds both accumulators with values that are not identity, so the checks below pass only if
    // the step resets them even when no weight reaches an anchor.
    state.weighted_anchor_rotation = {0.0f, 0.0f, 1.0f, 0.0f};
    state.weighted_anchor_translation = {5.0f, 5.0f, 5.0f, 1.0f};
    AnimationPlayer::step(state, graph, scene.skeleton, scene.clips,
                          std::vector<AnimationPlayerHost>{host(1, 0, 0.0f)}, 0.1f, {}, {});
    EXPECT_EQ(state.anchors[0].weight, 0.0f);
    EXPECT_EQ(state.weighted_anchor_rotation, (Float4{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(state.weighted_anchor_translation, (Float4{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(state.root_rotation, (Float4{0.0f, 0.0f, 0.0f, 1.0f}));
}

TEST(AnimationPlayerStep, TwoRootsReachingOneChangingSelector) {
    PlayerScene scene;
    const AnimationGraph graph(
        {test::scene_selector({1, 2}, 0.5f), test::scene_leaf("walk"), test::scene_leaf("run")});
    AnimationPlayerState state = scene.state();
    AnimationPlayer::step(state, graph, scene.skeleton, scene.clips,
                          std::vector<AnimationPlayerHost>{host(1, 0), host(2, 0)}, 0.1f, {}, {});
    // The frame in which the selection changes: the first host's evaluation
    // leaves a pending transition that the second may not read.
    state.selector_channels[0].selected = 1;
    EXPECT_EQ(step_error(scene, state, graph, {host(1, 0), host(2, 0)}, 0.1f),
              "Animation graph pending selector requires update before evaluation");
    // One root alone shows the old entry in that frame and blends afterwards.
    AnimationPlayerState single = scene.state();
    single.selector_channels[0].selected = 1;
    AnimationPlayer::step(single, graph, scene.skeleton, scene.clips,
                          std::vector<AnimationPlayerHost>{host(1, 0)}, 0.1f, {}, {});
    ASSERT_EQ(single.groups.size(), 1u);
    EXPECT_EQ(single.groups[0].contributions[0].node, 1u);
    EXPECT_EQ(single.selector_channels[0].previous, 1u);
    AnimationPlayer::step(single, graph, scene.skeleton, scene.clips,
                          std::vector<AnimationPlayerHost>{host(1, 0)}, 0.25f, {}, {});
    ASSERT_EQ(single.groups.size(), 2u);
    // 0.25 elapsed against the selector's 0.5 gives a weight of 0.5. The 0.1 of the frame that
    // noticed the change does not count towards the blend; with it the weight would be 0.7.
    EXPECT_FLOAT_EQ(single.groups[1].weight, 0.5f);
}

}  // namespace
}  // namespace tovik::player_tests
