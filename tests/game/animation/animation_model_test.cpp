/*
 * Drives an AnimationModel through its public calls and checks both the state it ends in and the
 * text of the errors it raises. The tests build a scene whose manifest declares two scalar
 * channels, two selector channels, two root anchors and three named motions, then play motions,
 * apply channel commands, edit anchors or write node locals, and read the result back through the
 * controller and the player. Calls that may be refused run through error_of, whose result is
 * compared with an empty string when no error is expected. To show that a failed call changed
 * nothing, a copy taken beforehand is compared with expect_same_model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "animation_model.h"
#include "error_text.h"
#include "player_scene.h"

namespace tovik::model_tests {
namespace {

using test::error_of;
using test::kSceneAnchor;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Finite and greater than zero, so it passes plain sign and finiteness checks, yet 1 / kTiny
// overflows to infinity. It separates a check on the input itself from a check on arithmetic
// derived from it.
constexpr float kTiny = std::numeric_limits<float>::denorm_min();
// Sits at index 1 of the manifest's anchor list, after kSceneAnchor. The tests therefore read
// player().anchors[1] for this key and anchors[0] for kSceneAnchor.
constexpr std::uint32_t kSecondAnchor = 9;

// The crossfade argument lets the construction test pass bad values while the rest stays valid. In
// the named rows, Run's 1 and 5 become request node 1 and group 5, and the 0xFFFFFFFF of Walk
// comes out as group -1. Broken, the one row with 1 in its third field, is refused by play, and
// PlayByName depends on that.
AnimationGraphManifest scene_manifest(float crossfade = 0.25f) {
    AnimationGraphManifest manifest{
        AnimationGraph({test::scene_leaf("walk"), test::scene_leaf("run"),
                        test::scene_leaf("stop", 1.0f, false)}),
        "scene",
        {},
        crossfade,
        {kSceneAnchor, kSecondAnchor},
        17,
        17,
        2,
        2,
        {{"Walk", 0, 0, 0xFFFFFFFFu}, {"Run", 1, 0, 5}, {"Broken", 2, 1, 0xFFFFFFFFu}}};
    return manifest;
}

// Members are initialised in declaration order. The model is built from scene.skeleton and
// manifest, so both must stay declared above it.
struct ModelScene {
    test::PlayerScene scene;
    AnimationGraphManifest manifest = scene_manifest();
    AnimationModel model{scene.skeleton, manifest};

    // The graph, skeleton and clips are handed to the model on every step, so a test must keep the
    // scene and manifest alive for as long as it steps the model.
    void step(float dt = 0.1f) {
        model.step(manifest.graph, scene.skeleton, scene.clips, dt, RootMotionConstraint{});
    }
};

// The comparison is exact, without tolerance: two models that ran the same steps must agree in
// every value. A NaN would fail even against itself, while 0 and -0 count as equal.
void expect_same_root_state(const RootAnimationState& a, const RootAnimationState& b) {
    EXPECT_EQ(a.rotation, b.rotation);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.displacement, b.displacement);
    EXPECT_EQ(a.world_rotation, b.world_rotation);
    EXPECT_EQ(a.world_position, b.world_position);
    EXPECT_EQ(a.pose_rotation, b.pose_rotation);
    EXPECT_EQ(a.pose_rotation_set, b.pose_rotation_set);
    EXPECT_EQ(a.steps, b.steps);
    EXPECT_EQ(a.placed, b.placed);
}

// Every member of the two models, field by field.
void expect_same_model(const AnimationModel& a, const AnimationModel& b) {
    EXPECT_EQ(a.default_crossfade(), b.default_crossfade());
    EXPECT_EQ(a.channels(), b.channels());
    EXPECT_EQ(a.finished_channels(), b.finished_channels());
    const AnimationController& ca = a.controller();
    const AnimationController& cb = b.controller();
    // The size checks are ASSERTs because the loops index b with a's count. A failed ASSERT
    // returns from this helper alone: the remaining comparisons are skipped, but the calling test
    // goes on.
    ASSERT_EQ(ca.active.size(), cb.active.size());
    for (std::size_t i = 0; i < ca.active.size(); ++i) {
        EXPECT_EQ(ca.active[i].id, cb.active[i].id);
        EXPECT_EQ(ca.active[i].blend.progress, cb.active[i].blend.progress);
        EXPECT_EQ(ca.active[i].blend.elapsed, cb.active[i].blend.elapsed);
        EXPECT_EQ(ca.active[i].request.callbacks_armed, cb.active[i].request.callbacks_armed);
    }
    // The queue is compared by length, unlike the active list above, which is compared entry by
    // entry.
    EXPECT_EQ(ca.queued.size(), cb.queued.size());
    EXPECT_EQ(ca.next_id, cb.next_id);
    EXPECT_EQ(ca.effects, cb.effects);
    const AnimationPlayerState& pa = a.player();
    const AnimationPlayerState& pb = b.player();
    EXPECT_EQ(pa.scalar_channels, pb.scalar_channels);
    ASSERT_EQ(pa.selector_channels.size(), pb.selector_channels.size());
    for (std::size_t i = 0; i < pa.selector_channels.size(); ++i) {
        EXPECT_EQ(pa.selector_channels[i].selected, pb.selector_channels[i].selected);
        EXPECT_EQ(pa.selector_channels[i].previous, pb.selector_channels[i].previous);
    }
    EXPECT_EQ(pa.playback_rate, pb.playback_rate);
    ASSERT_EQ(pa.groups.size(), pb.groups.size());
    for (std::size_t i = 0; i < pa.groups.size(); ++i) {
        EXPECT_EQ(pa.groups[i].host_key, pb.groups[i].host_key);
        EXPECT_EQ(pa.groups[i].clock.phase, pb.groups[i].clock.phase);
    }
    ASSERT_EQ(pa.bone_poses.size(), pb.bone_poses.size());
    for (std::size_t i = 0; i < pa.bone_poses.size(); ++i) {
        EXPECT_EQ(pa.bone_poses[i].local, pb.bone_poses[i].local);
    }
    EXPECT_EQ(pa.root_local, pb.root_local);
    ASSERT_EQ(pa.anchors.size(), pb.anchors.size());
    for (std::size_t i = 0; i < pa.anchors.size(); ++i) {
        expect_same_root_state(pa.anchors[i].root_state, pb.anchors[i].root_state);
        EXPECT_EQ(pa.anchors[i].has_reference, pb.anchors[i].has_reference);
        EXPECT_EQ(pa.anchors[i].reference.rotation, pb.anchors[i].reference.rotation);
        EXPECT_EQ(pa.anchors[i].has_constraint, pb.anchors[i].has_constraint);
        EXPECT_EQ(pa.anchors[i].constraint.kind, pb.anchors[i].constraint.kind);
        EXPECT_EQ(pa.anchors[i].weight, pb.anchors[i].weight);
    }
    EXPECT_EQ(pa.root_rotation, pb.root_rotation);
    EXPECT_EQ(pa.weighted_anchor_translation, pb.weighted_anchor_translation);
    EXPECT_EQ(pa.world_matrices, pb.world_matrices);
    EXPECT_EQ(pa.facing, pb.facing);
    // After a refused call these two also show that the model is not left marked as inside an
    // operation, because the copy it is compared with was taken at rest.
    EXPECT_EQ(a.busy(), b.busy());
    EXPECT_EQ(a.delivering(), b.delivering());
}

// A default crossfade must be finite and not below zero. -0.0f passes because it compares equal to
// zero, and the smallest subnormal passes too, so this check does not depend on the reciprocal.
TEST(AnimationModel, ConstructionFromTheManifest) {
    test::PlayerScene scene;
    struct Case {
        float crossfade;
        std::string error;
    };
    for (const Case& c :
         std::vector<Case>{{0.25f, ""},
                           {-0.0f, ""},
                           {kTiny, ""},
                           {-0.5f, "Animation model default crossfade is invalid"},
                           {kNaN, "Animation model default crossfade is invalid"},
                           {kInf, "Animation model default crossfade is invalid"}}) {
        EXPECT_EQ(error_of([&] { AnimationModel(scene.skeleton, scene_manifest(c.crossfade)); }),
                  c.error)
            << c.crossfade;
    }
    // Later calls pick an anchor by its key, so key 4 listed twice is refused at construction.
    AnimationGraphManifest duplicate = scene_manifest();
    duplicate.anchors = {4, 4};
    EXPECT_EQ(error_of([&] { AnimationModel(scene.skeleton, duplicate); }),
              "Animation player duplicate anchor");
    const AnimationModel model(scene.skeleton, scene_manifest());
    EXPECT_EQ(model.channels().size(), 2u);
    EXPECT_EQ(model.player().selector_channels.size(), 2u);
    EXPECT_EQ(model.named_motions().size(), 3u);
    // The id counter starts at 1 and reads 2 after one play. ReceiversDuringStepAreRefused uses
    // this to show that ignored plays took no id.
    EXPECT_EQ(model.controller().next_id, 1u);
}

TEST(AnimationModel, StepAdvancesChannelsAndMotions) {
    ModelScene s;
    EXPECT_EQ(error_of([&] { s.step(0.0f); }),
              "Animation model elapsed time must be finite and positive");
    EXPECT_EQ(error_of([&] { s.step(kNaN); }),
              "Animation model elapsed time must be finite and positive");
    // A subnormal frame passes the model's own check; the channels refuse it
    // (its reciprocal overflows).
    EXPECT_EQ(error_of([&] { s.step(kTiny); }), "Animation channel requires finite values");
    // The three failures above must release the busy mark, or the calls below would be refused as
    // recursive.
    EXPECT_FALSE(s.model.busy());

    s.model.play("Walk", MotionInstallMode::replace);
    // Moves channel 1 to 0.5 over 0.2. The first step of 0.1 covers half of that time, so the
    // channel has left 0 but is not finished. The second step uses up the time, lands on exactly
    // 0.5 and lists index 1 as finished.
    const AnimationChannelCommand commands[] = {{2, 1, 0.5f, 0.2f, 0.0f, false}};
    s.model.apply_commands(commands);
    s.step(0.1f);
    EXPECT_TRUE(s.model.finished_channels().empty());
    // The player carries its own array of scalar values, and a step must leave it equal to the
    // channel values.
    EXPECT_EQ(s.model.player().scalar_channels[1], s.model.channel(1).value);
    EXPECT_GT(s.model.channel(1).value, 0.0f);
    s.step(0.1f);
    EXPECT_EQ(s.model.finished_channels(), std::vector<std::uint64_t>{1});
    EXPECT_EQ(s.model.player().scalar_channels[1], 0.5f);
    ASSERT_EQ(s.model.player().groups.size(), 1u);
    // Two steps of 0.1 bring the group's clock to 0.2. The comparison allows for rounding in the
    // float sum.
    EXPECT_FLOAT_EQ(s.model.player().groups[0].clock.phase, 0.2f);
    EXPECT_EQ(s.model.player().anchors[0].weight, 1.0f);
}

// A model assigned over one that played other motions (the frame copy a
// character keeps, whose working storage holds the other model's last
// frame) steps frame for frame as a fresh copy of the same model.
TEST(AnimationModel, AModelCopiedOverAnotherStepsAsAFreshCopy) {
    ModelScene s;
    s.model.play("Walk", MotionInstallMode::replace);
    s.step(0.05f);
    // The target must differ from the source for the copy to prove anything: it plays Run in group
    // 5, has a channel move that ends at 0.2 of its 0.21 elapsed time, and has run three frames
    // instead of one.
    ModelScene other;
    other.model.play("Run", MotionInstallMode::replace);
    const AnimationChannelCommand commands[] = {{2, 1, 0.5f, 0.2f, 0.0f, false}};
    other.model.apply_commands(commands);
    for (int i = 0; i < 3; ++i) other.step(0.07f);

    AnimationModel fresh(s.model);
    other.model.copy_from(s.model);
    expect_same_model(other.model, fresh);
    // Equality right after the copy is not enough, since leftover working storage shows once a
    // frame is computed from it. Both models get the same elapsed time, and the trace names the
    // frame that differs.
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        fresh.step(s.manifest.graph, s.scene.skeleton, s.scene.clips, 0.1f, RootMotionConstraint{});
        other.step(0.1f);
        expect_same_model(other.model, fresh);
    }
}

// A receiver called from inside step tries a series of calls that would change or copy the same
// model. Each refusal is caught inside the receiver, so the step itself completes and the
// collected texts can be compared afterwards.
TEST(AnimationModel, ReceiversDuringStepAreRefused) {
    ModelScene s;
    MotionRequest request(0, 0.0f);
    request.callbacks_armed = true;
    request.callbacks[1] = {1, 50};  // fully blended in: delivered by the first frame
    s.model.play(request, MotionInstallMode::crossfade);
    std::vector<std::string> errors;
    float channel_value = 0.0f;
    s.model.set_delivery_hooks(
        {[&](const MotionEffect&, const MotionDeliveryView& view) {
             AnimationModel& m = s.model;
             const NodeLocalWrite none[1] = {};
             AnimationRotationCurveState rotation;
             ActorCurveUpdateState update;
             // The elements of a braced list are evaluated left to right, so the calls run in the
             // written order and the texts line up index by index with expected. A call added here
             // needs its text at the same position there.
             errors = {
                 error_of([&] { m.apply_commands({}); }),
                 error_of([&] { s.step(); }),
                 error_of([&] { m.write_node_locals(s.scene.skeleton, none, std::nullopt); }),
                 error_of(
                     [&] { m.update_actor_curves(rotation, update, {}, false, 0.1f, nullptr); }),
                 error_of([&] { AnimationModel clone(m); }),
                 error_of([&] { m.set_delivery_hooks({}); }),
                 error_of([&] { m.set_playback_rate(2.0f); }),
                 error_of([&] {
                     m.set_root_position(kSceneAnchor, {0, 0, 0, 1});
                 }),
                 error_of([&] { m.set_root_constraint(kSceneAnchor, {}); }),
                 error_of([&] {
                     // Playing by request and by name raises no error during a step, and neither
                     // installs anything. During another play the request form is refused with an
                     // error instead, as the next test checks.
                     m.play(MotionRequest(1, 0.0f), MotionInstallMode::replace);
                     m.play("Run", MotionInstallMode::replace);
                 }),
             };
             // Channel changes are allowed during delivery when they go through the view. In a
             // step the write reaches the model's own channel, and the call returns the value that
             // was set.
             channel_value = view.set_value_channel(1, 0.75f);
         },
         nullptr});
    s.step();
    const std::string recursive = "Recursive animation model mutation is unsupported";
    const std::string anchor = "Animation anchor mutation during receiver delivery is unsupported";
    const std::vector<std::string> expected = {
        recursive,
        recursive,
        recursive,
        recursive,
        "Animation model cannot be cloned during an operation",
        "Animation delivery hook mutation during operation is unsupported",
        "Animation playback rate mutation during operation is unsupported",
        anchor,
        anchor,
        ""};
    EXPECT_EQ(errors, expected);
    // The plays were ignored; the value callback drove the model's channel.
    EXPECT_EQ(s.model.controller().next_id, 2u);
    EXPECT_EQ(channel_value, 0.75f);
    EXPECT_EQ(s.model.channel(1).value, 0.75f);
    EXPECT_EQ(s.model.player().scalar_channels[1], 0.75f);
    // Both marks must be cleared once the step returns, even though the receiver ran into refusals
    // while they were set.
    EXPECT_FALSE(s.model.busy());
    EXPECT_FALSE(s.model.delivering());
}

// While play delivers, the receiver works against candidates: the view has a channel state but no
// player state, and what it writes reaches the model when play succeeds. If the receiver throws,
// the candidates are dropped and the error goes on to the caller of play.
TEST(AnimationModel, ReceiversDuringPlayWorkOnCopies) {
    ModelScene s;
    std::vector<std::string> errors;
    s.model.set_delivery_hooks({[&](const MotionEffect& effect, const MotionDeliveryView& view) {
                                    EXPECT_EQ(effect.slot, 0);
                                    EXPECT_EQ(view.state, nullptr);
                                    EXPECT_NE(view.channel_state, nullptr);
                                    errors.push_back(error_of([&] {
                                        s.model.play(MotionRequest(1, 0.0f),
                                                     MotionInstallMode::replace);
                                    }));
                                    // After play returns, this shows as target 1.0 with wrap on
                                    // for channel 0. The plain value written next shows in channel
                                    // 1 and in the player's scalar array.
                                    view.set_target_channel(0, 1.0f, 0.5f, 0.0f, 1);
                                    view.set_value_channel(1, 0.25f);
                                    // The model itself has not changed yet.
                                    EXPECT_EQ(s.model.channel(1).value, 0.0f);
                                },
                                nullptr});
    MotionRequest request(0, 0.0f);
    request.callbacks_armed = true;
    // Slot 0 is delivered while the motion is being installed, so this test needs no step. The
    // test above arms slot 1, which waits for a frame.
    request.callbacks[0] = {1, 50};
    s.model.play(request, MotionInstallMode::replace);
    EXPECT_EQ(errors,
              std::vector<std::string>{"Recursive animation model mutation is unsupported"});
    EXPECT_EQ(s.model.channel(1).value, 0.25f);
    EXPECT_EQ(s.model.player().scalar_channels[1], 0.25f);
    EXPECT_EQ(s.model.channel(0).target, 1.0f);
    EXPECT_TRUE(s.model.channel(0).wrap);
    EXPECT_EQ(s.model.controller().active.size(), 1u);

    // A receiver that fails undoes the whole installation.
    const AnimationModel before(s.model);
    // Channel 0 is written before the throw, so the comparison below also covers writes made ahead
    // of the failure. The hooks are not part of expect_same_model, which is why the copy can be
    // taken before they are replaced.
    s.model.set_delivery_hooks({[&](const MotionEffect&, const MotionDeliveryView& view) {
                                    view.set_value_channel(0, 0.5f);
                                    throw std::runtime_error("receiver failed");
                                },
                                nullptr});
    EXPECT_EQ(error_of([&] { s.model.play(request, MotionInstallMode::crossfade); }),
              "receiver failed");
    expect_same_model(s.model, before);
}

TEST(AnimationModel, PlayByName) {
    ModelScene s;
    // The lookup is case sensitive and goes through the manifest's named motions: walk is the name
    // of a graph leaf, but no named motion is spelled that way.
    EXPECT_EQ(error_of([&] { s.model.play("walk", MotionInstallMode::replace); }),
              "Animation model named motion is unavailable");
    EXPECT_EQ(error_of([&] { s.model.play("Broken", MotionInstallMode::replace); }),
              "Named motion contains an unresolved original node identity");
    s.model.play("Run", MotionInstallMode::replace);
    const MotionRequest& run = s.model.controller().active.at(0).request;
    EXPECT_EQ(run.node, 1u);
    EXPECT_EQ(run.group, 5);
    // With no duration given, the fade takes the manifest's default of 0.25, and the fade-out rate
    // is its reciprocal, 1 / 0.25 = 4.
    EXPECT_EQ(run.fade_in, 0.25f);
    EXPECT_EQ(run.fade_out_rate, 4.0f);
    s.model.play("Walk", MotionInstallMode::crossfade, 0.5f);
    const MotionRequest& walk = s.model.controller().active.at(1).request;
    // Walk's 0xFFFFFFFF becomes -1 in the request, and the explicit duration of 0.5 replaces the
    // default crossfade.
    EXPECT_EQ(walk.group, -1);
    EXPECT_EQ(walk.fade_in, 0.5f);
    const AnimationModel before(s.model);
    // The two bad durations use different install modes, crossfade and queue. Neither may take an
    // id, add an active entry or lengthen the queue.
    EXPECT_EQ(error_of([&] { s.model.play("Walk", MotionInstallMode::crossfade, -1.0f); }),
              "Negative crossfade duration");
    EXPECT_EQ(error_of([&] { s.model.play("Walk", MotionInstallMode::queue, kNaN); }),
              "Motion controller nonfinite value");
    expect_same_model(s.model, before);
}

// A command starts with its kind and channel index, followed by its value. Kind 0 sets a scalar, 1
// moves it by a limited step, 2 moves it over a duration and 3 picks a selector value; 7 is not a
// known kind. One bad command undoes the whole batch.
TEST(AnimationModel, CommandsAreAllOrNothing) {
    ModelScene s;
    struct Case {
        std::vector<AnimationChannelCommand> commands;
        std::string error;
    };
    // Valid by itself and changes channel 0, so a later failure in the same batch has something to
    // undo.
    const AnimationChannelCommand fine = {0, 0, 0.5f, 0.0f, 0.0f, false};
    // A selector value must be a whole number that fits 64 unsigned bits: 2^63 fits, 2^64 is the
    // first value past the range, and -0.0f selects 0. Selector index 2 is past the two selectors
    // and gives the same domain message. For the unknown kind the index is checked first: {7, 2}
    // gives the index error and {7, 1} the unknown-command error.
    const std::vector<Case> cases = {
        {{fine, {3, 1, 0.0f}}, ""},
        {{fine, {3, 1, 9223372036854775808.0f}}, ""},
        {{fine, {3, 1, -0.0f}}, ""},
        {{fine, {3, 1, 3.5f}}, "Animation selector command outside integer domain"},
        {{fine, {3, 1, -1.0f}}, "Animation selector command outside integer domain"},
        {{fine, {3, 1, 18446744073709551616.0f}},
         "Animation selector command outside integer domain"},
        {{fine, {3, 1, kNaN}}, "Animation selector command outside integer domain"},
        {{fine, {3, 2, 1.0f}}, "Animation selector command outside integer domain"},
        {{fine, {7, 2, 1.0f}}, "Animation channel command index"},
        {{fine, {7, 1, 1.0f}}, "Unknown animation channel command"},
        {{fine, {1, 1, 0.5f, -1.0f}}, "Animation channel maximum step is negative"},
        {{fine, {2, 1, 0.5f, kInf}}, "Animation channel requires finite values"},
        // Earlier commands touched a selector and one channel twice: all of
        // it is put back.
        {{{3, 1, 2.0f}, fine, {0, 0, 0.7f}, {1, 0, 0.2f, 0.1f}, {7, 2, 1.0f}},
         "Animation channel command index"},
        {{fine, {3, 1, 1.0f}, {3, 1, 3.0f}, {2, 1, 0.5f, kInf}},
         "Animation channel requires finite values"},
    };
    for (const Case& c : cases) {
        // A new scene for each case keeps one batch from starting with the channels an earlier one
        // changed.
        ModelScene fresh;
        const AnimationModel before(fresh.model);
        EXPECT_EQ(error_of([&] { fresh.model.apply_commands(c.commands); }), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(fresh.model.channel(0).value, 0.5f);
            EXPECT_EQ(fresh.model.player().scalar_channels[0], 0.5f);
            // The accepted values are 0, 2^63 and -0.0f, and the cast is exact for all three.
            // Accepted batches must keep the selector command second, because commands[1] is read
            // here.
            EXPECT_EQ(fresh.model.player().selector_channels[1].selected,
                      static_cast<std::uint64_t>(c.commands[1].a));
            EXPECT_EQ(fresh.model.player().selector_channels[1].previous, 0u);
        } else {
            expect_same_model(fresh.model, before);
        }
    }
    // The first command puts channel 0 at 0.9. The second aims at 0.1 with a largest step of 0.05
    // and wrap on. Going up through 1 the target is 0.2 away, going down it is 0.8, so the value
    // rises to 0.95 instead of falling to 0.85.
    const AnimationChannelCommand moves[] = {{0, 0, 0.9f}, {1, 0, 0.1f, 0.05f, 0.0f, true}};
    s.model.apply_commands(moves);
    EXPECT_NEAR(s.model.channel(0).value, 0.95f, 1e-6f);
    EXPECT_EQ(error_of([&] { s.model.channel(2); }), "Animation model channel index outside array");
}

TEST(AnimationModel, PlaybackRateAndClones) {
    ModelScene s;
    for (float rate : {0.0f, -0.0f, 2.5f}) {
        EXPECT_EQ(error_of([&] { s.model.set_playback_rate(rate); }), "") << rate;
    }
    // The smallest subnormal is refused here although it is finite and above zero, unlike in the
    // crossfade check, where it passes.
    for (float rate : {-1.0f, kNaN, kInf, kTiny}) {
        EXPECT_EQ(error_of([&] { s.model.set_playback_rate(rate); }),
                  "Animation playback rate must be finite and nonnegative")
            << rate;
    }
    // The last accepted rate stays in place after the four refusals.
    EXPECT_EQ(s.model.player().playback_rate, 2.5f);

    int delivered = 0;
    s.model.set_delivery_hooks(
        {[&](const MotionEffect&, const MotionDeliveryView&) { ++delivered; }, nullptr});
    // The copy takes the delivery hooks along, so playing on the clone raises delivered to 1. Its
    // controller is separate, so the original still has no active motion until the clone is moved
    // into it.
    AnimationModel clone(s.model);
    MotionRequest request(0, 0.0f);
    request.callbacks_armed = true;
    request.callbacks[0] = {1, 50};
    clone.play(request, MotionInstallMode::replace);
    EXPECT_EQ(delivered, 1);
    EXPECT_TRUE(s.model.controller().active.empty());
    s.model = std::move(clone);
    EXPECT_EQ(s.model.controller().active.size(), 1u);
}

TEST(AnimationModel, RootAnchorEdits) {
    ModelScene s;
    // Key 77 is not among the manifest's anchors.
    EXPECT_EQ(error_of([&] {
                  s.model.set_root_position(77, {0, 0, 0, 1});
              }),
              "Animation model root anchor is unavailable");

    struct ConstraintCase {
        RootMotionConstraint constraint;
        std::string error;
    };
    // Kinds 1 and 2 are accepted, 3 and -1 are not. The float after the axis must be finite as
    // well, is reported with the axis message, and may be subnormal.
    for (const ConstraintCase& c : std::vector<ConstraintCase>{
             {{2, {0.0f, 0.0f, 1.0f}, 0.0f}, ""},
             {{2, {0.0f, 0.0f, 1.0f}, kTiny}, ""},
             {{3, {0.0f, 0.0f, 1.0f}, 0.0f}, "Animation model root constraint kind"},
             {{-1, {0.0f, 0.0f, 1.0f}, 0.0f}, "Animation model root constraint kind"},
             {{2, {0.0f, 0.0f, 1.0f}, kNaN}, "Animation model root constraint axis"},
             {{1, {kInf, 0.0f, 1.0f}, 0.0f}, "Animation model root constraint axis"}}) {
        ModelScene fresh;
        EXPECT_EQ(error_of([&] { fresh.model.set_root_constraint(kSecondAnchor, c.constraint); }),
                  c.error);
        EXPECT_EQ(fresh.model.player().anchors[1].has_constraint, c.error.empty());
    }
    s.model.set_root_constraint(kSecondAnchor, RootMotionConstraint{1, {0, 0, 1}, 0});
    // Passing nullopt clears the flag and also resets the stored constraint, whose kind returns to
    // 0.
    s.model.set_root_constraint(kSecondAnchor, std::nullopt);
    EXPECT_FALSE(s.model.player().anchors[1].has_constraint);
    EXPECT_EQ(s.model.player().anchors[1].constraint.kind, 0);

    RootAnimationState valid;
    valid.position = {1.0f, 2.0f, 3.0f, 1.0f};
    struct StateCase {
        std::function<void(RootAnimationState&)> change;
        std::string error;
    };
    // Each entry changes a valid state in one respect. The fourth position component must be
    // exactly 1, so 0.999 fails. A subnormal value is refused in world_rotation and displacement;
    // in pose_rotation the same value is accepted until pose_rotation_set is true.
    const std::vector<StateCase> state_cases = {
        {[](RootAnimationState&) {}, ""},
        {[](RootAnimationState& r) { r.position[3] = 0.999f; },
         "Animation model root state placement is not affine"},
        {[](RootAnimationState& r) { r.world_position[3] = 2.0f; },
         "Animation model root state placement is not affine"},
        {[](RootAnimationState& r) { r.world_rotation[0] = kTiny; },
         "Animation model root state contains invalid retained arithmetic"},
        {[](RootAnimationState& r) { r.displacement[2] = kTiny; },
         "Animation model root state contains invalid retained arithmetic"},
        {[](RootAnimationState& r) {
             r.pose_rotation = {kTiny, 0, 0, 1};
         },
         ""},
        {[](RootAnimationState& r) {
             r.pose_rotation = {kTiny, 0, 0, 1};
             r.pose_rotation_set = true;
         },
         "Animation model root state contains an invalid sign reference"},
        {[](RootAnimationState& r) { r.rotation[1] = kNaN; },
         "Root animation: nonfinite arithmetic or input"},
    };
    for (const StateCase& c : state_cases) {
        ModelScene fresh;
        RootAnimationState state = valid;
        c.change(state);
        const AnimationModel before(fresh.model);
        EXPECT_EQ(error_of([&] { fresh.model.set_root_state(kSceneAnchor, state); }), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(fresh.model.player().anchors[0].root_state.position, valid.position);
        } else {
            expect_same_model(fresh.model, before);
        }
    }

    // Placement under a reference writes the conjugate-relative heading.
    RootTransform reference;
    // Half angles: sin(0.25) and cos(0.25) form a unit quaternion that turns by 0.5 radians about
    // the third axis.
    reference.rotation = {0.0f, 0.0f, std::sin(0.25f), std::cos(0.25f)};
    reference.position = {5.0f, 0.0f, 0.0f, 1.0f};
    s.model.set_root_reference(kSceneAnchor, reference);
    EXPECT_TRUE(s.model.player().anchors[0].has_reference);
    // Places the anchor exactly on its reference, so what is stored must be the identity: the
    // rotation cancels to a last component of 1, and the position becomes 5 - 5 = 0.
    s.model.set_root_transform(kSceneAnchor, reference.rotation, {5.0f, 0.0f, 0.0f, 1.0f}, false);
    const RootAnimationState& root = s.model.player().anchors[0].root_state;
    EXPECT_NEAR(root.rotation[3], 1.0f, 1e-6f);
    EXPECT_NEAR(root.position[0], 0.0f, 1e-6f);
    RootAnimationState counted = root;
    counted.steps = 12;
    s.model.set_root_state(kSceneAnchor, counted);
    // The last argument decides about the step counter: false keeps the 12 set above, true starts
    // it again from 0.
    s.model.set_root_rotation(kSceneAnchor, {0, 0, 0, 1}, false);
    EXPECT_EQ(s.model.player().anchors[0].root_state.steps, 12u);
    s.model.set_root_rotation(kSceneAnchor, {0, 0, 0, 1}, true);
    EXPECT_EQ(s.model.player().anchors[0].root_state.steps, 0u);
    EXPECT_EQ(
        error_of([&] {
            s.model.set_root_reference(kSceneAnchor, RootTransform{{kNaN, 0, 0, 1}, {0, 0, 0, 1}});
        }),
        "Root animation: nonfinite arithmetic or input");
    // The refused reference must not replace the one already set.
    EXPECT_EQ(s.model.player().anchors[0].reference.rotation, reference.rotation);
    s.model.set_root_reference(kSceneAnchor, std::nullopt);
    EXPECT_FALSE(s.model.player().anchors[0].has_reference);
}

// A rotation curve that jumps to 0.25 on its next advance.
AnimationRotationCurveState turning() {
    AnimationRotationCurveState rotation = AngleCurve::make(0.0f);
    AngleCurve::set_target(rotation, 0.25f, 0.0f);
    return rotation;
}

// Splits the key into four bytes, lowest first; each cast keeps the low 8 bits. Key 77 gives {77,
// 0, 0, 0}, and 0x01020304 would give {4, 3, 2, 1}.
AnchorKeyBytes key_bytes(std::uint32_t key) {
    return {static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(key >> 8),
            static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 24)};
}

TEST(AnimationModel, ActorCurvesAgainstAnAnchor) {
    ModelScene s;
    s.model.play("Walk", MotionInstallMode::replace);
    s.step();
    // The checks below expect the curve's position to arrive in the anchor unblended, which is
    // tied to a weight of 1, so the test stops here if the step did not produce it.
    ASSERT_EQ(s.model.player().anchors[0].weight, 1.0f);

    // A missing anchor fails only when a binding needs it.
    AnimationRotationCurveState rotation = turning();
    ActorCurveUpdateState update;
    s.model.update_actor_curves(rotation, update, key_bytes(77), false, 0.1f, nullptr);
    // The rotation curve advances even though key 77 names no anchor, because this call does not
    // ask for the binding.
    EXPECT_EQ(rotation.value, 0.25f);
    const AnimationModel before(s.model);
    EXPECT_EQ(error_of([&] {
                  s.model.update_actor_curves(rotation, update, key_bytes(77), true, 0.1f, nullptr);
              }),
              "Actor curve root anchor is unavailable");
    // The negative timer sits on a separate curve, so rotation must still hold 0.25 after both
    // refusals.
    EXPECT_EQ(error_of([&] {
                  AnimationRotationCurveState broken = turning();
                  broken.remaining = -1.0f;
                  s.model.update_actor_curves(broken, update, key_bytes(kSceneAnchor), true, 0.1f,
                                              nullptr);
              }),
              "Angle curve timer is negative");
    EXPECT_EQ(rotation.value, 0.25f);
    expect_same_model(s.model, before);

    // Fully weighted: the curve's new value is published into the anchor.
    update.curve.target = {5.0f, 6.0f, 7.0f, 1.0f};
    s.model.update_actor_curves(rotation, update, key_bytes(kSceneAnchor), true, 0.1f, nullptr);
    EXPECT_EQ(s.model.player().anchors[0].root_state.position, (Float4{5.0f, 6.0f, 7.0f, 1.0f}));
    // The position the anchor held before the update ends up as the curve's previous value, so the
    // move starts from where the anchor was.
    EXPECT_EQ(update.curve.previous_value, before.player().anchors[0].root_state.position);

    // With a draft the position goes into the draft's root of that key and
    // comes back into the anchor through the live candidate; the table itself
    // waits for the commit.
    RevisedRootAttachments table;
    table.attachments.keys[key_bytes(kSceneAnchor)] =
        table.attachments.add(s.model.player().anchors[0].root_state);
    // Taken before the draft exists, as the value the table must still have after the update.
    const RevisedRootAttachments untouched = table;
    ActorAttachmentDraft draft = ActorAttachmentDraft::of(table);
    update.curve.target = {5.0f, 6.0f, 7.0f, 1.0f};
    // With no time remaining, the curve reaches its target within this one update.
    update.curve.remaining = 0.0f;
    s.model.update_actor_curves(rotation, update, key_bytes(kSceneAnchor), true, 0.1f, &draft);
    EXPECT_EQ(update.curve.value, (Float4{5.0f, 6.0f, 7.0f, 1.0f}));
    EXPECT_EQ(draft.attachments.entry(0).placement.position, update.curve.value);
    EXPECT_EQ(s.model.player().anchors[0].root_state.position, update.curve.value);
    EXPECT_TRUE(s.model.player().anchors[0].root_state.placed);
    EXPECT_EQ(table.attachments.entry(0).placement.position,
              untouched.attachments.entry(0).placement.position);

    // A draft without the anchor's key fails and leaves model and draft alone.
    RevisedRootAttachments other;
    other.attachments.keys[key_bytes(77)] = other.attachments.add(RootPlacement{});
    ActorAttachmentDraft unkeyed = ActorAttachmentDraft::of(other);
    const AnimationModel placed(s.model);
    // The update state is passed in and changed by successful calls, so it needs its own copy to
    // show that the failed call left it alone.
    const ActorCurveUpdateState kept = update;
    EXPECT_EQ(error_of([&] {
                  s.model.update_actor_curves(rotation, update, key_bytes(kSceneAnchor), true, 0.1f,
                                              &unkeyed);
              }),
              "Actor attachment root key unresolved");
    expect_same_model(s.model, placed);
    EXPECT_EQ(update.curve, kept.curve);
    EXPECT_EQ(update.pending, kept.pending);
    EXPECT_EQ(unkeyed.attachments.entry(0).placement.position, (Float4{0, 0, 0, 1}));
}

TEST(AnimationModel, NodeWrites) {
    ModelScene s;
    const float c = std::cos(0.5f), n = std::sin(0.5f);
    std::vector<NodeLocalWrite> writes(3);
    // Twelve values fill the first three rows of the matrix, four to a row, and these turn node 1
    // by 0.5 radians about z. The flag says whether the entry applies: the entry at index 2 has it
    // off, so its NaNs are neither written nor refused.
    writes[1] = {{c, n, 0, 0, -n, c, 0, 0, 0, 0, 1, 0}, true};
    writes[2] = {{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}, false};
    s.model.write_node_locals(s.scene.skeleton, writes, Float4{1.0f, 2.0f, 3.0f, 1.0f});
    // Collects the locals in node order, root first and then the bones, so that the expected world
    // matrices can be computed apart from the model.
    std::vector<Matrix16> locals{s.model.player().root_local};
    for (const BonePose& pose : s.model.player().bone_poses) locals.push_back(pose.local);
    EXPECT_EQ(locals[0][13], 2.0f);
    EXPECT_EQ(locals[1][1], n);
    EXPECT_EQ(locals[1][12], 1.0f);  // the translation row stays
    EXPECT_EQ(s.model.player().world_matrices, skeleton_world_pose(s.scene.skeleton, locals));
    // Node 2 sits 2 along node 1's turned x axis.
    EXPECT_NEAR(s.model.player().world_matrices[2][12], 1.0f + 1.0f + 2.0f * c, 1e-6f);
    // The root translation gives 2, and 2 * sin(0.5) adds about 0.959, for about 2.959. Node 1's
    // own offset lies along x and adds nothing to this component.
    EXPECT_NEAR(s.model.player().world_matrices[2][13], 2.0f + 2.0f * n, 1e-6f);

    // An empty write list still recomputes the world matrices (here of another skeleton).
    std::vector<test::SkeletonNodeSpec> other = {{-1, 0, {}}, {0, 1, {}}, {0, 2, {}}};
    const auto star = read_skeleton_definition(test::write_skeleton(other));
    s.model.write_node_locals(*star, {}, std::nullopt);
    // The locals are the ones collected before the call, so this also shows that the model kept
    // its locals and took the hierarchy from the skeleton passed in.
    EXPECT_EQ(s.model.player().world_matrices, skeleton_world_pose(*star, locals));

    struct Case {
        std::vector<NodeLocalWrite> writes;
        std::optional<Float4> translation;
        std::string error;
    };
    NodeLocalWrite broken{{0, 0, kInf}, true};
    // The model has three nodes, so four writes are one too many. The other two entries fail on a
    // value: an infinity in an applied write, and a NaN in the root translation.
    const std::vector<Case> cases = {
        {std::vector<NodeLocalWrite>(4), std::nullopt,
         "Node local write outside the model's skeleton"},
        {{NodeLocalWrite{}, broken}, std::nullopt, "Nonfinite node local rows"},
        {{}, Float4{0, kNaN, 0, 1}, "Nonfinite node 0 translation"},
    };
    for (const Case& k : cases) {
        // The model still holds world matrices computed with star. A refused call that recomputed
        // them with the scene's skeleton would therefore show up in the comparison.
        const AnimationModel before(s.model);
        EXPECT_EQ(
            error_of([&] { s.model.write_node_locals(s.scene.skeleton, k.writes, k.translation); }),
            k.error);
        expect_same_model(s.model, before);
    }
    // The node count must match even when there is nothing to write, because the world matrices
    // are computed for every node of the skeleton and the model has locals for three.
    EXPECT_EQ(
        error_of([&] { s.model.write_node_locals(test::chain_skeleton(4), {}, std::nullopt); }),
        "Node local write outside the model's skeleton");
}

}  // namespace
}  // namespace tovik::model_tests
