/*
 * Exercises a lone actor's ladder and ledge code by taking the host objects its implementation
 * hands out and calling their callbacks directly, or by running one entry point such as the ladder
 * step. State goes in first through the implementation (root transforms, edge preset, control
 * fields), then the call runs, then root positions, support slots and the frame record are read
 * back. Apart from the test that needs a collision world, the tests build a Climber, whose frame
 * record collects the notes, sounds and flags written during the call. Refusals are caught as
 * error text, and an empty text means that nothing was thrown.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "actor_animation_records.h"
#include "actor_fixtures.h"
#include "error_text.h"
#include "physics_levels.h"
#include "solo_actor_impl.h"

namespace solo_actor_ladders_test {

using tovik::ActorAnimationSoundRequest;
using tovik::ActorRoot;
using tovik::Float4;
using tovik::RootParentTransform;
using tovik::SoloActorFrame;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::RecordingAnimation;

// Member order matters: the actor is built with the address of animation, so animation has to be
// constructed before it. The implementation also holds a pointer to frame, so a Climber must stay
// where it was built; a moved one would still write to the old record.
struct Climber {
    RecordingAnimation animation;
    std::unique_ptr<SoloActorSimulation> actor = tovik::test::lone_actor(&animation);
    SoloActorFrame frame;
    Climber() { impl().current_frame = &frame; }
    SoloActorSimulation::Impl& impl() { return actor->impl(); }
    // Takes a root slot, not a pool index: root_indexes translates it. In these tests slot 1 is
    // the edge root and slot 2 the ladder root.
    Float4 root(std::size_t r) {
        return impl().roots.world_transform(impl().root_indexes[r]).position;
    }
};

TEST(ActorLadders, RootPositionsAnswerTheLadderRootOrElseTheEdgeRoot) {
    Climber c;
    // The two slots get different positions, so each answer below shows which slot it came from.
    c.impl().roots.set_world_position(c.impl().root_indexes[1], {1.0f, 2.0f, 3.0f, 1.0f});
    c.impl().roots.set_world_position(c.impl().root_indexes[2], {4.0f, 5.0f, 6.0f, 1.0f});
    const tovik::ActorLadderBodyHost host = c.impl().ladder_body_host(nullptr);
    // Floor has no position of its own here and gets slot 1's, the same answer as Edge.
    EXPECT_EQ(host.root_position(ActorRoot::Floor), (Float4{1.0f, 2.0f, 3.0f, 1.0f}));
    EXPECT_EQ(host.root_position(ActorRoot::Edge), (Float4{1.0f, 2.0f, 3.0f, 1.0f}));
    EXPECT_EQ(host.root_position(ActorRoot::Ladder), (Float4{4.0f, 5.0f, 6.0f, 1.0f}));
    host.set_root_position(ActorRoot::Ladder, {7.0f, 8.0f, 9.0f, 1.0f});
    EXPECT_EQ(c.root(2), (Float4{7.0f, 8.0f, 9.0f, 1.0f}));

    std::vector<std::string> heard;
    c.actor->set_sound_receiver([&](const ActorAnimationSoundRequest& request, bool flag) {
        EXPECT_TRUE(flag);
        EXPECT_EQ(request.word, 0u);
        // The record is read as a C string, so the name ends at its first zero byte.
        heard.emplace_back(reinterpret_cast<const char*>(request.record.data()));
    });
    // One contact reaches two places: the installed receiver, with word 0 and the flag set, and
    // the frame's list of sound requests.
    host.rung_contact();
    EXPECT_EQ(heard, (std::vector<std::string>{"F_LADDER_M"}));
    EXPECT_EQ(c.frame.sound_requests, (std::vector<std::string>{"F_LADDER_M"}));
}

// The climb reads the ladder's extent from what the edge detection found:
// without it the ladder root is never held to the rungs and neither end of
// the ladder stops a climb.
TEST(ActorLadders, TheLadderViewCarriesTheLadderTheEdgeDetectionFound) {
    Climber c;
    tovik::ActorEdgeLadderSummary& ladder = c.impl().movement_state.edge_preset.ladder;
    ladder.ladder_high_z = 3.0f;
    ladder.ladder_low_z = -5.99f;
    ladder.ladder_top_z = 3.0f;
    ladder.ladder_near_top = 1;
    ladder.ladder_level = 1;
    ladder.ladder_bottom_found = 1;
    const tovik::ActorLadderPhysicalView view = c.impl().ladder_view();
    // This has to be an ASSERT, because the lines after it dereference span.
    ASSERT_NE(view.span, nullptr);
    // Both ladder_high_z and ladder_top_z are 3 here, so this check cannot tell which one feeds
    // top. The later view settles it: only ladder_high_z is set to the lowest float there, and top
    // follows it.
    EXPECT_EQ(view.span->top, 3.0f);
    EXPECT_EQ(view.span->bottom, -5.99f);
    EXPECT_EQ(view.span->descent_blocked, 1);
    EXPECT_EQ(view.span->ascent_blocked, 0);
    EXPECT_EQ(view.span->top_exit, 1);
    EXPECT_EQ(view.span->contact(8), 1);
    EXPECT_EQ(view.span->contact(2), 0);
    // A later detection that leaves the actor off any ladder unbounds it.
    ladder = tovik::ActorEdgeLadderSummary{};
    // The high end is the lowest float and the low end the highest, so the range is inverted and
    // no height lies inside it.
    ladder.ladder_high_z = -3.4028235e38f;
    ladder.ladder_low_z = 3.4028235e38f;
    const tovik::ActorLadderPhysicalView later = c.impl().ladder_view();
    EXPECT_EQ(later.span->top, -3.4028235e38f);
    EXPECT_EQ(later.span->descent_blocked, 0);
}

TEST(ActorLadders, TheExitRequestAcceptsOnlyTheCancelAsItsOwnAction) {
    Climber c;
    const tovik::ActorLadderExitRequestHost host = c.impl().ladder_exit_request_host();
    EXPECT_EQ(error_of([&] { host.post_action(35); }), "Solo actor: unexpected ladder self action");
    host.post_action(36);
    // A list of exactly one code also shows that the refused 35 left nothing in the frame.
    EXPECT_EQ(c.frame.note_codes, (std::vector<std::int32_t>{36}));
}

TEST(ActorLadders, LadderSupportsCheckTheirGeometryBeforeStoring) {
    Climber c;
    const tovik::ActorLadderExitHost host = c.impl().ladder_exit_host();
    const RootParentTransform parent{{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    // Handle 0 stands for no geometry when attaching: the support is stored with an identity owner
    // placement. Asking geometry_transform for the same handle is an error, as checked below.
    host.attach_root(1, parent, 0);
    const auto& slot = c.impl().ledge_supports[1];
    EXPECT_EQ(slot.present, 1);
    EXPECT_EQ(slot.owner_placement.rotation, (Float4{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(slot.owner_placement.position, (Float4{0.0f, 0.0f, 0.0f, 1.0f}));
    // Handle 1 names nothing for this actor. The lookup fails before the slot is written, so slot
    // 0 stays absent.
    EXPECT_EQ(error_of([&] { host.attach_root(0, parent, 1); }), "Unknown COL geometry handle");
    EXPECT_EQ(c.impl().ledge_supports[0].present, 0);
    // Handle 0 was accepted for slot 1, so it is the slot number 3 that is refused here.
    EXPECT_FALSE(error_of([&] { host.attach_root(3, parent, 0); }).empty());
    EXPECT_EQ(error_of([&] { host.geometry_transform(0); }), "Unknown COL geometry handle");

    // Without a model the edge root is placed and no anchor is touched.
    auto bare = tovik::test::lone_actor();
    bare->impl().ladder_exit_host().place_edge_root(parent);
    EXPECT_EQ(bare->impl().roots.world_transform(bare->impl().root_indexes[1]).position,
              parent.position);
}

TEST(ActorLadders, ASupportOnAPlacedGeometryKeepsItsOwnerPlacement) {
    tovik::test::LevelMesh slab;
    slab.quad({-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0});
    tovik::test::PhysicsLevel level;
    // Handles count from 1 in the order of adding: "fixed" is 1 and has no matrix, "lift" is 2 and
    // is moved up by 3 through elements 12 to 14 of its matrix.
    level.add(slab, "fixed");
    level.add(slab, "lift",
              tovik::CollisionTransform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1});
    tovik::SoloActorWorldLink link;
    // The world is moved out of level, which must not be used for queries afterwards.
    link.collision_world = std::make_shared<tovik::SoloCollisionWorld>(std::move(level.world));
    auto actor = SoloActorSimulation::make_alone(link, tovik::test::npc_config(), nullptr,
                                                 std::nullopt, {}, {}, true);
    const tovik::ActorLadderExitHost host = actor->impl().ladder_exit_host();
    const RootParentTransform parent{{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}};
    host.attach_root(2, parent, 2);
    const auto& slot = actor->impl().ledge_supports[2];
    EXPECT_EQ(slot.geometry, 2u);
    // The owner placement is the lift's own, {0, 0, 3}, and the parent keeps its {1, 0, 0}. The
    // two are stored side by side and not combined into one position.
    EXPECT_EQ(slot.owner_placement.position, (Float4{0.0f, 0.0f, 3.0f, 1.0f}));
    EXPECT_EQ(slot.parent.position, parent.position);
    // A known geometry without a matrix answers with an empty optional, whereas an unknown handle
    // raises an error.
    EXPECT_FALSE(host.geometry_transform(1).has_value());  // no matrix
    EXPECT_EQ(host.geometry_transform(2)->position, (Float4{0.0f, 0.0f, 3.0f, 1.0f}));
}

TEST(ActorLadders, ADismountWithoutAnExitOnlyMarksTheFrame) {
    Climber c;
    c.impl().dismount_ladder();
    // The byte is set even though no motion was started, which the empty notes show.
    EXPECT_EQ(c.frame.ladder_host_byte, 1);
    EXPECT_TRUE(c.frame.notes.empty());
}

// The ladder step climbs by the pad's vertical stick, which the ladder's
// pad movement leaves in the control fields as the move vector's z: down,
// up, or (no stick) a settle on the rungs without a climb.
TEST(ActorLadders, TheLadderStepClimbsByThePadsVerticalStick) {
    struct Case {
        float stick;
        std::uint32_t climbing;
    };
    for (const Case c : {Case{-1.0f, tovik::ladder_bit::kClimbingDown}, Case{1.0f, tovik::ladder_bit::kClimbingUp},
                         Case{0.0f, 0u}}) {
        SCOPED_TRACE(c.stick);
        // Each stick value gets a fresh actor, so neither motion flags nor "play" calls carry over
        // from the case before.
        Climber k;
        SoloActorSimulation::Impl& s = k.impl();
        k.animation.blend.has_node = true;
        // Channel 21 is read for the hand, so the list needs at least 22 entries.
        k.animation.channels.resize(22);
        k.animation.channels[21].value = 1.0f;  // a hand on the rung
        s.receiver_state.set_action_priority(16, true);
        s.receiver_state.set_action_priority(13, true);
        s.control_fields.vector = {0.0f, 0.0f, c.stick, 0.0f};
        tovik::ActorAnimationStepHost host;
        // The address handed over is that of the object receiving the result, and the step below
        // gets the same one, so both work on a single host.
        host = s.animation_step_host(&host);
        s.run_ladder_body(&host, 1.0f / 30.0f);
        // Both direction bits are masked together, so a climb with the wrong bit, or with both,
        // fails as well. With the stick at 0 both must be clear, no motion is played, and the step
        // still reports that it ran.
        EXPECT_EQ(s.receiver_state.motion_flags & (tovik::ladder_bit::kClimbingDown | tovik::ladder_bit::kClimbingUp),
                  c.climbing);
        EXPECT_EQ(std::count(k.animation.calls.begin(), k.animation.calls.end(), "play"),
                  c.climbing != 0 ? 1 : 0);
        EXPECT_EQ(k.frame.ladder_ran, 1);
    }
}

TEST(ActorInteractParams, ARemoteLedgeActionPlacesTheEdgeRootAndPlaysTheClimb) {
    Climber c;
    c.animation.retained.has_node = true;
    tovik::ActorLedgeActionMessage placement;
    placement.placement = {{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 2.0f, 3.0f, 1.0f}};
    c.actor->receive_interact_params(42, 0x2, placement, {}, {});  // climb down
    // The received placement moves the edge root, and support slot 1 is filled with handle 0, that
    // is, without a geometry.
    EXPECT_EQ(c.root(1), (Float4{1.0f, 2.0f, 3.0f, 1.0f}));
    EXPECT_EQ(c.impl().ledge_supports[1].present, 1);
    EXPECT_EQ(c.impl().ledge_supports[1].geometry, 0u);
    ASSERT_FALSE(c.frame.notes.empty());
    EXPECT_EQ(c.frame.notes.front(), "animClimbDown4");
    // The shift binds tighter than the mask, so this reads bit 1: a mask of 0x2 gives 1.
    EXPECT_EQ(c.impl().receiver_state.action_mask >> 1 & 1u, 1u);

    // A dead actor does not act.
    Climber dead;
    dead.actor->set_killed(1);
    dead.actor->receive_interact_params(42, 0x2, placement, {}, {});
    EXPECT_TRUE(dead.frame.notes.empty());
}

TEST(ActorLedges, APullUpPicksItsClimbByTheLedgeHeight) {
    struct Case {
        float height;
        const char* motion;
    };
    // Only the z of the placement differs between the cases, so the height that switches from one
    // climb to the other lies between 3 and 6.
    for (const Case& k : {Case{3.0f, "DATA_ID_Climb4"}, Case{6.0f, "DATA_ID_HangClimbUp"}}) {
        SCOPED_TRACE(k.motion);
        Climber c;
        c.animation.retained.has_node = true;
        tovik::ActorLedgeActionMessage pull_up;
        pull_up.action = 14;
        pull_up.flags = 0x8;
        pull_up.placement = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, k.height, 1.0f}};
        c.impl().deliver_ledge_action(pull_up);
        ASSERT_FALSE(c.frame.notes.empty());
        EXPECT_EQ(c.frame.notes.front(), k.motion);
    }
}

TEST(ActorInteractParams, UnknownActionsAreRefusedAndLedgesNeedAModel) {
    Climber c;
    const tovik::ActorLedgeActionMessage placement;
    EXPECT_EQ(error_of([&] { c.actor->receive_interact_params(21, 0, placement, {}, {}); }),
              "unhosted received InteractParams action");
    auto bare = tovik::test::lone_actor();
    EXPECT_EQ(error_of([&] { bare->impl().ledge_action_host().retained_motion(); }),
              "Solo actor: ledge motions need an animation model");
    const tovik::ActorLedgeActionHost host = c.impl().ledge_action_host();
    // The mount point is kept in ledge_vector.
    host.ladder_mount_point({1.0f, 2.0f, 3.0f, 1.0f});
    EXPECT_EQ(c.impl().ledge_vector, (Float4{1.0f, 2.0f, 3.0f, 1.0f}));
}

}  // namespace solo_actor_ladders_test
