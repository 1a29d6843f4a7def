#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "actor_fixtures.h"
#include "error_text.h"
#include "physics_levels.h"
#include "solo_actor_impl.h"

namespace solo_actor_body_test {

using tovik::Float4;
using tovik::SoloActorFrame;
using tovik::SoloActorFrameInput;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::RecordingAnimation;

// A lone actor standing on a slab at z = 0, with no animation model; a
// shelf of the given height may stand over it.
struct SlabActor {
    std::unique_ptr<SoloActorSimulation> actor;
    SoloActorFrame frame;
    explicit SlabActor(std::optional<float> shelf = std::nullopt) {
        tovik::test::LevelMesh slab;
        slab.quad({-40, -40, 0}, {40, -40, 0}, {40, 40, 0}, {-40, 40, 0});
        if (shelf)
            slab.quad({0, 3, *shelf}, {2, 3, *shelf}, {2, 4, *shelf}, {0, 4, *shelf});
        tovik::test::PhysicsLevel level;
        level.add(slab, "slab");
        tovik::SoloActorWorldLink link;
        link.collision_world = std::make_shared<tovik::SoloCollisionWorld>(std::move(level.world));
        tovik::SoloActorConfig config;
        config.position = {1.0f, 2.0f, 0.5f, 1.0f};
        config.step = 1.0f / 30.0f;
        actor = SoloActorSimulation::make_alone(link, config, nullptr, std::nullopt, {}, {}, true);
        actor->impl().current_frame = &frame;
    }
    SoloActorSimulation::Impl& impl() { return actor->impl(); }
};

SoloActorFrameInput walking(float x) {
    SoloActorFrameInput input;
    input.has_root_frame = 1;
    input.root_frame.weight = 1.0f;
    input.root_frame.rotation_sum = {0, 0, 0, 1};
    input.root_frame.bucket_sums[0] = {x, 0, 0, 0};
    return input;
}

TEST(ActorRootPublication, AModellessBodyRunsAWholePhysicalFrameThroughItsHosts) {
    SlabActor body;
    body.impl().publish_roots(walking(0.1f));
    EXPECT_EQ(body.impl().response_published, 1);
    EXPECT_EQ(body.impl().inside_frame, 1);
    // The frame ran its response over the slab the response box gathered.
    EXPECT_FALSE(body.impl().candidate_batch.candidates.empty());
    ASSERT_TRUE(body.frame.physical.response.has_value());
    EXPECT_TRUE(body.frame.physical.response->floor_probe.found);
    EXPECT_EQ(body.frame.physical.response->floor_probe.source.geometry, 1u);
    // The body published where the response put it, not where it started.
    EXPECT_EQ(body.impl().has_published_position, 1);
    EXPECT_EQ(body.impl().movement_state.reset_requested, 0);
    EXPECT_EQ(body.actor->position(), body.impl().published_position);
    // Later frames start from the earlier ones' state: the floor root walks
    // along x and comes down onto the slab.
    for (int i = 0; i < 30; ++i) body.impl().publish_roots(walking(0.1f));
    EXPECT_TRUE(body.frame.physical.response->floor_probe.found);
    const Float4 floor = body.actor->root_matrix().position;
    EXPECT_NEAR(floor[0], 1.0f + 31 * 0.1f, 1e-3f);
    // Its landing next to the slab's diagonal seam may nudge it a thousandth
    // of a unit across the seam.
    EXPECT_NEAR(floor[1], 2.0f, 1e-3f);
    EXPECT_LT(floor[2], 0.1f);  // it started 0.5 above the slab
}

// The collision the frame gathers reaches as high as the latched ledge
// slots look (slot 3 to 12 above the feet, slot 4 to 22), and in ladder mode
// from 9 below to 15 above.
TEST(ActorRootPublication, TheGatherBoxReachesAsFarAsTheLatchedSlotsAndTheLadderLook) {
    struct Case {
        const char* what;
        float shelf;
        int slot;  // latched, or -1
        std::uint32_t mode;
        bool gathered;
    };
    const Case cases[] = {
        {"a shelf 8 above, nothing latched", 8.0f, -1, 0, true},
        {"a shelf 10 above, nothing latched", 10.0f, -1, 0, false},
        {"a shelf 10 above, slot 3 latched", 10.0f, 3, 0, true},
        {"a shelf 14 above, slot 3 latched", 14.0f, 3, 0, false},
        {"a shelf 20 above, slot 4 latched", 20.0f, 4, 0, true},
        {"a shelf 14 above, on a ladder", 14.0f, -1, 9, true},
        {"a shelf 8 below, on a ladder", -8.0f, -1, 9, true},
        {"a shelf 8 below, nothing latched", -8.0f, -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SlabActor body(c.shelf);
        if (c.slot >= 0) body.impl().movement_state.edge_preset.slots[c.slot].enabled = 1;
        body.impl().movement_state.mode = c.mode;
        body.impl().publish_roots(walking(0.0f));
        const auto& found = body.impl().candidate_batch.candidates;
        const bool shelf = std::any_of(found.begin(), found.end(), [&](const auto& candidate) {
            return candidate.vertex0[2] == c.shelf;
        });
        EXPECT_EQ(shelf, c.gathered);
    }
}

TEST(ActorRootPublication, WithoutARootFrameAModellessBodyFails) {
    SlabActor body;
    EXPECT_EQ(error_of([&] { body.impl().publish_roots(SoloActorFrameInput{}); }),
              "A root frame is required without an animation model");
    EXPECT_EQ(body.impl().response_published, 0);
}

// A lone actor with a recording animation model, standing.
struct ModelActor {
    RecordingAnimation animation;
    std::unique_ptr<SoloActorSimulation> actor;
    SoloActorFrame frame;
    std::vector<std::string> sounds;
    ModelActor() {
        tovik::SoloActorWorldLink link;
        link.collision_world = std::make_shared<tovik::SoloCollisionWorld>();
        actor = SoloActorSimulation::make_alone(link, tovik::test::npc_config(), &animation,
                                                tovik::ActorAnimationTuning{}, {}, {}, true);
        actor->impl().current_frame = &frame;
        actor->impl().movement_state.response.standing = 1;
        actor->set_sound_receiver([this](const tovik::ActorAnimationSoundRequest& request, bool) {
            sounds.emplace_back(reinterpret_cast<const char*>(request.record.data()));
        });
    }
    SoloActorSimulation::Impl& impl() { return actor->impl(); }
};

TEST(ActorFootsteps, ALoudFootfallCountsOnceAndPlaysItsLandingEffect) {
    ModelActor body;
    EXPECT_EQ(error_of([&] { body.impl().footstep_pass(); }),
              "Solo actor: footsteps need the model's gait sample (00198f30)");
    body.animation.gait_groups[0] = true;
    body.animation.gaits[0] = {0.2f, 0.6f};  // past the half cycle: foot 2, loud
    EXPECT_EQ(error_of([&] { body.impl().footstep_pass(); }),
              "Solo actor: the shimmy move needs the model's group-5 sample (0019801c)");
    EXPECT_EQ(body.frame.footstep_count, 1u);

    body.animation.gait_groups[5] = true;
    body.animation.gaits[5] = {0.0f, 0.0f};
    body.impl().footstep_phase = 0.0f;
    body.frame = {};
    body.impl().movement_state.response.water_height = body.actor->root_pose()[6] + 0.3f;
    body.impl().footstep_pass();
    EXPECT_EQ(body.frame.footstep_count, 1u);
    EXPECT_EQ(body.impl().last_foot, 2);
    EXPECT_EQ(body.frame.sound_requests, std::vector<std::string>{"F_WATER_ANKLE_M"});
    EXPECT_EQ(body.sounds, std::vector<std::string>{"F_WATER_ANKLE_M"});
    // The phase stays: the same sample again is no new step.
    body.impl().footstep_pass();
    EXPECT_EQ(body.frame.footstep_count, 1u);

    // A quiet step only moves the phase and the foot.
    body.impl().footstep_phase = 0.9f;
    body.animation.gaits[0] = {0.5f, 0.4f};  // wraps: foot 1, quiet
    body.impl().footstep_pass();
    EXPECT_EQ(body.frame.footstep_count, 1u);
    EXPECT_EQ(body.impl().last_foot, 1);
    EXPECT_EQ(body.sounds.size(), 1u);

    // The shimmy marks a sound note and a request to the sound receiver.
    body.animation.gaits[5] = {0.2f, 0.0f};
    body.impl().footstep_pass();
    EXPECT_EQ(body.frame.sound_requests.back(), "M_SHIMMY_MOVE");
    EXPECT_EQ(body.sounds.back(), "M_SHIMMY_MOVE");
}

// A sample the current motion does not play (the model has the group, but
// a stand or a roll has no walk cycle) makes no step and no error; the walk
// cycle's samples step as before.
TEST(ActorFootsteps, AGroupTheCurrentMotionDoesNotPlayMakesNoStep) {
    ModelActor body;
    body.animation.gait_groups = {true, false, false, false, false, true};
    body.impl().footstep_phase = 0.4f;
    body.impl().footstep_pass();
    EXPECT_EQ(body.frame.footstep_count, 0u);
    EXPECT_EQ(body.impl().footstep_phase, 0.0f);
    EXPECT_TRUE(body.sounds.empty());
    body.animation.gaits[0] = {0.2f, 0.6f};
    body.impl().footstep_pass();
    EXPECT_EQ(body.impl().last_foot, 2);
}

// The footstep component comes with a model that has motions of both gait
// groups; with it a loud step is noise heard as far as the footstep sound
// radius the scripts set (none before they set one), and a quiet step is not.
TEST(ActorFootsteps, TheComponentComesWithBothGaitGroupsAndALoudStepIsNoiseWithinTheRadius) {
    struct Case {
        std::array<bool, 6> groups;
        bool component;
    };
    for (const Case& c : {Case{{false, false, false, false, false, false}, false},
                          Case{{true, false, false, false, false, false}, false},
                          Case{{false, false, false, false, false, true}, false},
                          Case{{true, false, false, false, false, true}, true}}) {
        ModelActor body;
        body.animation.gait_groups = c.groups;
        EXPECT_EQ(body.actor->add_footstep_component(), c.component);
        EXPECT_EQ(body.impl().has_footstep_component != 0, c.component);
    }
    ModelActor body;
    body.animation.gait_groups = {true, false, false, false, false, true};
    ASSERT_TRUE(body.actor->add_footstep_component());
    body.animation.gaits[0] = {0.2f, 0.6f};  // foot 2, loud
    body.impl().footstep_pass();
    EXPECT_EQ(body.frame.footstep_count, 1u);
    EXPECT_TRUE(body.frame.sense_reports.empty());
    body.actor->set_script_parameter(12.5f);
    body.impl().footstep_phase = 0.0f;
    body.impl().footstep_pass();
    ASSERT_EQ(body.frame.sense_reports.size(), 1u);
    EXPECT_EQ(body.frame.sense_reports[0].sense_class, 4);
    EXPECT_EQ(body.frame.sense_reports[0].strength, 12.5f);
    body.impl().footstep_phase = 0.9f;
    body.animation.gaits[0] = {0.5f, 0.4f};  // foot 1, quiet
    body.impl().footstep_pass();
    EXPECT_EQ(body.frame.sense_reports.size(), 1u);
}

TEST(ActorBodyMeasure, BoundsAndBodyPointFollowTheNodeWeights) {
    ModelActor body;
    for (std::size_t i = 0; i < body.animation.nodes.size(); ++i) {
        body.animation.nodes[i] = tovik::Matrix16{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        body.animation.nodes[i][12] = static_cast<float>(i);
        body.animation.nodes[i][15] = 1.0f;
    }
    body.impl().node_weights.clear();
    body.impl().refresh_bounds();
    EXPECT_EQ(body.impl().node_weights, std::vector<float>(21, 0.0f));
    EXPECT_EQ(body.impl().body_point, (Float4{0, 0, 0, 1}));
    body.impl().cache_node_weights();
    body.impl().refresh_bounds();
    EXPECT_GT(body.impl().body_point[0], 0.0f);
    EXPECT_LT(body.impl().bounds[0], body.impl().bounds[3]);
}

// The measure is kept while the nodes and weights hold bit for bit; a node
// that moves, even to a zero of the other sign, is measured afresh, as a body
// that never measured before would measure it.
TEST(ActorBodyMeasure, AHeldPoseKeepsItsMeasureAndAMovedOneIsMeasuredAfresh) {
    // Every node shifted along x by `shift` (node 0 stands at it, a zero of
    // either sign included).
    const auto pose = [](ModelActor& body, float shift) {
        for (std::size_t i = 0; i < body.animation.nodes.size(); ++i) {
            body.animation.nodes[i] = tovik::Matrix16{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
            body.animation.nodes[i][12] = i == 0 ? shift : static_cast<float>(i) + shift;
            body.animation.nodes[i][13] = -0.5f * static_cast<float>(i);
            body.animation.nodes[i][15] = 1.0f;
        }
        body.impl().cache_node_weights();
        body.impl().refresh_bounds();
    };
    const auto measure = [](ModelActor& body) {
        std::vector<std::uint32_t> out;
        for (float v : body.impl().bounds) out.push_back(std::bit_cast<std::uint32_t>(v));
        for (float v : body.impl().body_point) out.push_back(std::bit_cast<std::uint32_t>(v));
        return out;
    };
    ModelActor body;
    pose(body, 3.0f);
    const std::vector<std::uint32_t> held = measure(body);
    body.impl().bounds.fill(0.0f);
    body.impl().body_point = {9.0f, 9.0f, 9.0f, 1.0f};
    body.impl().refresh_bounds();
    EXPECT_EQ(measure(body), held);

    for (const float x : {30.0f, 0.0f, -0.0f}) {
        SCOPED_TRACE(x);
        pose(body, x);
        ModelActor fresh;
        pose(fresh, x);
        EXPECT_EQ(measure(body), measure(fresh));
    }
    EXPECT_NE(measure(body), held);
}

}  // namespace solo_actor_body_test

namespace solo_actor_body_test {

TEST(ActorBodyReset, TheResetLeavesNoWaterEffectRetainedAndTheMovementByteSet) {
    SlabActor body;
    body.impl().movement_state.response.water_height = 2.0f;
    body.impl().movement_host_flag = 0;
    body.impl().reset_body();
    EXPECT_EQ(body.impl().movement_state.response.water_height, -3.4028235e38f);
    EXPECT_EQ(body.impl().movement_host_flag, 1);
    EXPECT_EQ(body.impl().movement_state.reset_requested, 1);
}

}  // namespace solo_actor_body_test
