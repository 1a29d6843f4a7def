/*
 * Drives a CharacterAnimation over a small test scene and checks what stepping and the forwarded
 * calls do to the character beneath it: the speech line, the morph host, upper-body node records,
 * root anchors and motion effects. Most tests start from Adapted, which has "Walk" playing before
 * the first step. Many expected values are read back from the character's own player state, which
 * ties the adapter to the model it wraps. Steps and checks alternate, so their order within a test
 * matters.
 */
#include "character_animation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "actor_motion_registry.h"
#include "character_scene.h"
#include "error_text.h"
#include "pose_matrix.h"

namespace tovik {
namespace {

using test::error_of;

// The registry of a manifest as the derived-data step verified it.
ActorMotionRegistry registry_of(AnimationGraphManifest manifest) {
    // The manifest is taken by value, so setting the two equal counts leaves the caller's copy
    // untouched.
    manifest.builders_declared = 17;
    manifest.builders_completed = 17;
    return make_actor_motion_registry(manifest);
}

// A character of `bones` nodes with its adapter over the scene's motion set.
struct Adapted {
    test::CharacterScene scene;
    // Members are constructed in declaration order, and the animation takes the scene's parts and
    // the registry. It therefore has to stay last, with the scene first.
    ActorMotionRegistry registry = registry_of(scene.manifest);
    CharacterAnimation animation{scene.character, scene.manifest, scene.clips, registry, "Walk"};

    explicit Adapted(std::uint32_t bones = 21) : scene(bones) {
        scene.character.play("Walk", MotionInstallMode::replace);
    }
};

// Two channels whose keys rise and fall over the first few frames.
SpeechChannels short_speech() {
    // Keys are a frame and a value, with 32768 as full weight. Channel 0 tops out at half of
    // channel 3's highest key, so the peak in the printed line comes from channel 3.
    SpeechChannels channels;
    channels[0] = {{0, 0}, {2, 16384}, {4, 0}};
    channels[3] = {{0, 0}, {3, 32768}, {5, 0}};
    return channels;
}

// What the lip-sync line must say for the face states seen after each step.
std::string expected_line(const std::vector<MorphHostState>& seen, const std::vector<bool>& before,
                          std::uint32_t ms) {
    // Works out the tally afresh from the observed states, so the test does not trust the
    // adapter's own counters. Entry i of both lists must belong to the same step.
    std::uint64_t steps = 0;
    unsigned slots = 0;
    float peak = 0.0f;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // A step counts by the speech flag as it stood before the step. The state afterwards
        // cannot decide this, because the ending step has already cleared the flag.
        if (!before[i]) continue;
        ++steps;
        slots = std::max<unsigned>(slots, seen[i].active_count);
        for (std::size_t s = 0; s < std::min<std::size_t>(seen[i].active_count, 8); ++s)
            peak = std::max(peak, seen[i].active[s].weight);
        // The break comes after the counting, so the step that ends the speech is part of the
        // totals and later steps are not.
        if (!seen[i].speech_active) break;
    }
    char text[200];
    std::snprintf(text, sizeof text,
                  "Lip sync ended (003915b0 cleared +2d68) at %u ms after %llu steps: up to %u "
                  "face slots, peak weight %f\n",
                  ms, static_cast<unsigned long long>(steps), slots, peak);
    return text;
}

TEST(CharacterAnimationStep, LipSyncLineOnceWithAndWithoutClock) {
    for (const bool with_clock : {false, true}) {
        SCOPED_TRACE(with_clock ? "clock" : "no clock");
        Adapted a;
        std::uint32_t clock = 1000;
        if (with_clock) a.animation.clock = &clock;
        a.scene.character.start_speech(short_speech(), 1000);
        std::vector<MorphHostState> seen;
        std::vector<bool> before;
        a.animation.morph_observer = [&](const MorphHostState& s) { seen.push_back(s); };
        testing::internal::CaptureStdout();
        for (int i = 0; i < 9; ++i) {
            // The flag has to be read before the step, which may clear it.
            before.push_back(a.scene.character.morph_state().speech_active);
            a.animation.step(0.05f);
            // The clock moves on after the step, so step i runs at 1000 + i. If speech ends in the
            // step with index 5, the line must say 1005 ms.
            ++clock;
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(seen.size(), 9u);
        // Speech ran for a few steps and then ended within the nine.
        ASSERT_TRUE(before[1]);
        ASSERT_FALSE(seen.back().speech_active);
        // The assertion above makes sure that a silent state exists, so the search stops inside
        // the list.
        std::size_t end = 0;
        while (seen[end].speech_active) ++end;
        const std::uint32_t ms = with_clock ? 1000u + static_cast<std::uint32_t>(end) : 0u;
        // Comparing the whole captured output, not just a part of it, proves that the line came
        // once in nine steps and that nothing else was printed.
        EXPECT_EQ(printed, expected_line(seen, before, ms));
        // Channel 3 reaches its full key of 32768 at frame 3.
        EXPECT_NE(printed.find("peak weight 1.000000"), std::string::npos) << printed;
        // The tally is back at zero once the line is out, while the morph input's frame keeps
        // counting through silence.
        EXPECT_EQ(a.animation.lip_sync().steps(), 0u);
        EXPECT_EQ(a.animation.morph_input().frame, 9);
    }
}

TEST(CharacterAnimationStep, MorphHostSeesTheFaceAndFeedsTheStep) {
    Adapted a;
    a.scene.character.set_expression(7, true);
    int calls = 0;
    a.animation.morph_host = [&](MorphHostState& state, MorphHostInput& input,
                                 AnimatedCharacterResourceInput& resources) {
        ++calls;
        // This comparison has to precede the set_base_shape call below, which changes the host's
        // state.
        EXPECT_EQ(state, a.scene.character.morph_state());
        // The frame starts at 0 and is handed over before it advances, so the first call sees 0.
        EXPECT_EQ(input.frame, calls - 1);
        EXPECT_FALSE(input.animate);
        EXPECT_FALSE(resources.grip_map_present);
        // The host's state is what the character steps from.
        state.set_base_shape(9, true);
    };
    a.animation.step(0.05f);
    ASSERT_EQ(calls, 1);
    // The base shape takes slot 0 even though expression 7 was set on the character earlier.
    EXPECT_EQ(a.scene.character.morph_state().active[0].shape, 9u);

    // The resource input the host fills is the step's.
    a.animation.morph_host = [](MorphHostState&, MorphHostInput&,
                                AnimatedCharacterResourceInput& resources) {
        // Asking for a grip while no grip map is present makes the step throw. The error is how
        // the test sees that the step used the input the host filled.
        resources.grip_request.hand0_enabled = 1;
    };
    EXPECT_EQ(error_of([&] { a.animation.step(0.05f); }),
              "Character equipment requires a grip map");
}

TEST(CharacterAnimationUpperBody, NodesOfTheFirst21) {
    struct Case {
        std::uint32_t bones;
        const char* error;
    };
    for (const Case& c :
         {Case{20, "The upper-body pass needs a skeleton of at least 21 nodes"}, Case{21, ""}}) {
        SCOPED_TRACE(c.bones);
        Adapted a(c.bones);
        // Stepping works with 20 nodes as well. The refusal comes later, from the request for the
        // upper-body nodes.
        a.animation.step(0.05f);
        a.animation.step(0.05f);
        if (*c.error) {
            EXPECT_EQ(error_of([&] { (void)a.animation.upper_body_nodes(); }), c.error);
            continue;
        }
        const UpperBodyNodes nodes = a.animation.upper_body_nodes();
        const AnimationPlayerState& player = a.scene.character.model().player();
        const SkeletonDefinition& skeleton = a.scene.character.skeleton();
        EXPECT_EQ(nodes.node_count, c.bones);
        EXPECT_EQ(nodes.parents[0], 255);
        // Node 0 has no entry among the bone poses. Its record comes from the root transform, with
        // the fourth translation component set to 1.
        EXPECT_EQ(nodes.node_records[0].rotation, a.animation.node0_rotation());
        EXPECT_EQ(nodes.node_records[0].translation,
                  (Float4{player.root_translation[0], player.root_translation[1],
                          player.root_translation[2], 1.0f}));
        EXPECT_EQ(nodes.extras[0], player.root_translation);
        // The player's bone poses leave out node 0, so node i reads entry i - 1: node 5 takes
        // bone_poses[4]. Parents and offsets come from the skeleton, which does count node 0, and
        // so use i itself.
        for (std::size_t i = 1; i < kUpperBodyNodeCount; ++i) {
            EXPECT_EQ(nodes.parents[i], skeleton.nodes[i].parent);
            EXPECT_EQ(nodes.node_records[i].rotation, player.bone_poses[i - 1].rotation);
            EXPECT_EQ(nodes.node_records[i].translation, player.bone_poses[i - 1].translation);
            EXPECT_EQ(nodes.node_records[i].output_rotation, Float4{});
            EXPECT_EQ(nodes.node_records[i].offset, skeleton.nodes[i].offset);
        }
        // The clip turns the bones: the records are the pose, not the bind.
        EXPECT_NE(nodes.node_records[5].rotation, (Float4{0.0f, 0.0f, 0.0f, 1.0f}));
    }
}

TEST(CharacterAnimationAnchors, LookupsByCode) {
    Adapted a;
    for (int i = 0; i < 3; ++i) a.animation.step(0.05f);
    // "foor" is the scene's anchor; only four characters count.
    EXPECT_TRUE(a.animation.has_anchor("foor"));
    // Extra characters are ignored, so this is the same anchor, but a code with fewer than four
    // characters matches nothing.
    EXPECT_TRUE(a.animation.has_anchor("foorXYZ"));
    EXPECT_FALSE(a.animation.has_anchor("foo"));
    // Absence is reported in two ways: reading the value gives an empty result, while reading the
    // state or setting a rotation throws.
    EXPECT_EQ(a.animation.anchor_value("flor"), std::nullopt);
    EXPECT_EQ(error_of([&] { (void)a.animation.anchor_state("flor"); }),
              "Character has no such root anchor");
    EXPECT_EQ(error_of([&] {
                  a.animation.set_anchor_rotation("flor", {0, 0, 0, 1});
              }),
              "Animation model root anchor is unavailable");

    // The anchor's value is its root weight, the one the actor-curve update
    // reads: the one playing motion on the anchor weighs 1 however many steps
    // it has run (the actor takes it for its floor root's weight; a step
    // count in its place grew by one a frame and threw a standing player
    // through the floor), and placing the anchor leaves it.
    const std::optional<float> weight = a.animation.anchor_value("foor");
    ASSERT_TRUE(weight.has_value());
    EXPECT_EQ(*weight, a.scene.character.model().player().find_anchor(test::kSceneAnchor)->weight);
    EXPECT_EQ(*weight, 1.0f);
    for (int i = 0; i < 4; ++i) a.animation.step(0.05f);
    EXPECT_EQ(a.animation.anchor_value("foor"), weight);
    // The rotation already has unit length (0.36 + 0.64 = 1), so the exact comparison below
    // expects it back unchanged.
    const RootTransform pose{{0.0f, 0.0f, 0.6f, 0.8f}, {3.0f, -2.0f, 1.0f, 1.0f}};
    a.animation.set_anchor_pose("foor", pose, false);
    EXPECT_EQ(a.animation.anchor_value("foor"), weight);
    EXPECT_EQ(a.animation.anchor_state("foor").position, pose.position);
    EXPECT_EQ(a.animation.anchor_state("foor").rotation, pose.rotation);
    a.animation.set_anchor_position("foor", {1.0f, 1.0f, 1.0f, 1.0f}, true);
    EXPECT_EQ(a.animation.anchor_value("foor"), weight);
    EXPECT_EQ(a.animation.anchor_state("foor").position, (Float4{1.0f, 1.0f, 1.0f, 1.0f}));

    AnchorConstraint bad;
    bad.enabled = true;
    bad.kind = 3;
    EXPECT_EQ(error_of([&] { a.animation.set_anchor_constraint("foor", bad); }),
              "Animation model root constraint kind");
    bad.enabled = false;  // a disabled constraint is removed, never checked
    a.animation.set_anchor_constraint("foor", bad);
    EXPECT_FALSE(
        a.scene.character.model().player().find_anchor(test::kSceneAnchor)->has_constraint);
}

TEST(CharacterAnimationForwarding, ModelGraphAndRegistry) {
    Adapted a;
    EXPECT_EQ(a.animation.channel_count(), 2u);
    // With two channels the valid indexes are 0 and 1, so 2 is the first one outside.
    EXPECT_EQ(error_of([&] { (void)a.animation.channel(2); }),
              "Animation model channel index outside array");
    EXPECT_EQ(error_of([&] { a.animation.set_playback_rate(-1.0f); }),
              "Animation playback rate must be finite and nonnegative");
    // Node names and root names are separate and case matters: "turn" names node 1, "Turn" names
    // the graph root that leads to it, and a node lookup for "Turn" finds nothing.
    EXPECT_EQ(a.animation.node_index("turn"), 1u);
    EXPECT_EQ(a.animation.node_index("Turn"), std::nullopt);
    EXPECT_EQ(a.animation.default_root().node, 0u);
    EXPECT_EQ(a.animation.graph_root("Turn").node, 1u);
    EXPECT_EQ(a.animation.resolve_motion("turn").node, 1u);
    EXPECT_EQ(a.animation.resolve_motion_id(1).node, 1u);
    EXPECT_EQ(a.animation.default_duration(), 0.25f);
    EXPECT_TRUE(a.animation.has_node_collection());
    // The root name is resolved during construction, so an unknown name fails here and not at the
    // first play.
    EXPECT_EQ(error_of([&] {
                  CharacterAnimation(a.scene.character, a.scene.manifest, a.scene.clips, a.registry,
                                     "Run");
              }),
              "Animation graph manifest: named root is absent");

    a.animation.step(0.05f);
    const AnimationPlayerState& player = a.scene.character.model().player();
    // Equal addresses show that the matrices are a view into the player's storage, not a copy.
    // They change with the player and must not be kept beyond its life.
    EXPECT_EQ(a.animation.node_matrices().data(), player.world_matrices.data());
    // The pose is laid out with the four rotation components first and the four translation
    // components after them.
    const RigidPose root = {player.root_rotation[0],    player.root_rotation[1],
                            player.root_rotation[2],    player.root_rotation[3],
                            player.root_translation[0], player.root_translation[1],
                            player.root_translation[2], player.root_translation[3]};
    EXPECT_EQ(a.animation.node_matrix(4), model_node_matrix(root, player.world_matrices, 4));
    EXPECT_EQ(a.animation.node_position(4), model_node_offset(root, player.world_matrices, 4));
    EXPECT_EQ(error_of([&] { (void)a.animation.node_position(21); }),
              "Skeleton node outside the model's node collection");
    EXPECT_EQ(a.animation.root_frame()->position, player.root_translation);

    // Writes through slot 31 reach the model's node locals.
    std::vector<NodeLocalWrite> writes(2);
    // The position in the list is the node index. Node 1's write lands in bone_poses[0], and entry
    // 0 stays absent. The values keep their positions, so rows[1] = 1 and rows[4] = -1 turn up at
    // local[1] and local[4].
    writes[1].present = true;
    writes[1].rows = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0};
    a.animation.apply_upper_body(writes, Float4{5.0f, 6.0f, 7.0f, 1.0f});
    EXPECT_EQ(player.bone_poses[0].local[1], 1.0f);
    EXPECT_EQ(player.bone_poses[0].local[4], -1.0f);
}

TEST(CharacterAnimationMotions, SinkReceivesEffectsAndQueuedOnesThrow) {
    Adapted a;
    std::vector<MotionEffect> received;
    a.animation.set_motion_sink(
        [&](const MotionEffect& effect, const MotionDeliveryView&) { received.push_back(effect); });
    // The installed callback of a motion reaches the sink.
    MotionRequest request(1, 0.1f);
    request.callbacks_armed = true;
    request.callbacks[0] = {5, 77};
    a.animation.play(request, MotionInstallMode::replace);
    // The effect arrives during play itself, as no step has run yet. The pair {5, 77} comes
    // through as value 5 and target 77.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].kind, 1);
    EXPECT_EQ(received[0].target, 77u);
    EXPECT_EQ(received[0].value, 5);
    a.animation.step(0.05f);

    // A notice on an even route is a queued effect: cutting its motion fails
    // and leaves the model as it was.
    MotionRequest queued(0, 0.1f);
    queued.notice_a_target = 33;
    queued.notice_a_route = 4;
    a.animation.play(queued, MotionInstallMode::replace);
    // The id identifies the installed motion, so finding the same id after the failed play proves
    // that the replacement did not take hold.
    const std::uint64_t id = a.scene.character.model().controller().active.back().id;
    EXPECT_EQ(error_of([&] { a.animation.play(request, MotionInstallMode::replace); }),
              "Queued animation effects are not hosted by the sandbox");
    EXPECT_EQ(a.scene.character.model().controller().active.back().id, id);
}

TEST(CharacterAnimationMotions, NodeWritesRefusedWhileTheFrameIsOpen) {
    Adapted a;
    // A phase hook fires inside the step, while the character's frame is open.
    std::vector<std::string> errors;
    a.animation.set_motion_sink([&](const MotionEffect& effect, const MotionDeliveryView&) {
        // The request's phase hook reports with a slot of 7 or above, and effects from lower slots
        // are ignored here.
        if (effect.slot < 7) return;
        // error_of catches the exception inside the sink, so the refusal is recorded and the
        // surrounding step can finish normally.
        errors.push_back(error_of([&] { a.animation.apply_upper_body({}, std::nullopt); }));
    });
    MotionRequest request(0, 0.1f);
    request.callbacks_armed = true;
    request.by_leaf = true;
    request.leaf = 0;
    request.phase_hooks = {{0.1f, 0.2f, 1, 5}};
    a.animation.play(request, MotionInstallMode::replace);
    // The loop ends at the first refusal. The limit of 20 steps, one second of animation, turns a
    // hook that does not fire into a failed assertion instead of an endless loop.
    for (int i = 0; i < 20 && errors.empty(); ++i) a.animation.step(0.05f);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "Animated character frame already active");
    // Outside the frame the same write goes through.
    a.animation.apply_upper_body({}, std::nullopt);
}

TEST(CharacterAnimationMotions, AnchorKeyOfASharedNameThrows) {
    test::CharacterScene scene(21);
    AnimationGraphManifest twins = scene.manifest;
    std::vector<AnimationGraphNode> nodes = twins.graph.nodes();
    // Appending a copy of node 0 gives "walk" two owners, while "turn" stays unique and can still
    // be looked up.
    nodes.push_back(nodes[0]);
    twins.graph = AnimationGraph(nodes);
    // The registry is made from the unchanged manifest, so the doubled name reaches the adapter
    // through `twins` alone.
    const ActorMotionRegistry registry = registry_of(scene.manifest);
    CharacterAnimation animation(scene.character, twins, scene.clips, registry, "Walk");
    EXPECT_EQ(error_of([&] { (void)animation.motion_anchor_key("walk"); }),
              "Ambiguous actor motion registry key");
    const auto key = animation.motion_anchor_key("turn");
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, (AnchorKeyBytes{'f', 'o', 'o', 'r'}));
    EXPECT_EQ(animation.node_anchor_key(2), key);
    EXPECT_EQ(error_of([&] { (void)animation.node_anchor_key(3); }),
              "Motion anchor key: node id outside the model (0018c6b0 unchecked read)");
}

}  // namespace
}  // namespace tovik
