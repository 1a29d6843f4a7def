/*
 * Tests the callbacks through which an actor's collision response reaches its roots, the level
 * geometry, the model's nodes and the published position. The actors stand alone over two slabs,
 * and the callbacks are called directly through response_host. Roots and geometry are named by
 * handles that count from 1, so 0 is refused for both. What a callback writes is then read back
 * from the actor's own state.
 */
#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "error_text.h"
#include "physics_levels.h"
#include "solo_actor_impl.h"

namespace solo_actor_hosts_test {

using tovik::Float4;
using tovik::RootKey;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::RecordingAnimation;

// A lone actor over a level of two slabs: geometry 1 without a matrix and
// geometry 2 placed by one.
std::unique_ptr<SoloActorSimulation> actor_over_slabs(RecordingAnimation* animation = nullptr) {
    tovik::test::LevelMesh slab;
    slab.quad({-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0});
    tovik::test::PhysicsLevel level;
    level.add(slab, "fixed");
    // Element 14 of the matrix is 3, the height by which the lift slab is raised; the tests read
    // it back to know that the matrix came from this object.
    level.add(slab, "lift", tovik::CollisionTransform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1});
    tovik::SoloActorWorldLink link;
    // The finished world is moved into shared ownership here, so slabs have to be added before
    // this line.
    link.collision_world = std::make_shared<tovik::SoloCollisionWorld>(std::move(level.world));
    std::optional<tovik::ActorAnimationTuning> tuning;
    // Tuning is passed just when there is a model to animate.
    if (animation != nullptr) tuning.emplace();
    tovik::SoloActorConfig config = tovik::test::npc_config();
    config.position = {1.0f, 2.0f, 3.0f, 1.0f};
    return SoloActorSimulation::make_alone(link, config, animation, tuning, {}, {}, true);
}

TEST(ActorHosts, RootHandlesNameTheThreeRootsOnly) {
    auto actor = actor_over_slabs();
    auto& s = actor->impl();
    const auto& support = s.response_host.support;
    const RootKey flor{'f', 'l', 'o', 'r'};
    const std::uint64_t handle = support.resolve_root(flor);
    // A handle is the root's index plus one, so 0 names no root.
    EXPECT_EQ(handle, s.root_indexes[0] + 1);
    EXPECT_EQ(support.root_placement(handle).position,
              s.roots.world_transform(s.root_indexes[0]).position);
    EXPECT_EQ(support.resolve_root({'l', 'a', 'd', 'd'}), s.root_indexes[2] + 1);
    EXPECT_EQ(error_of([&] { support.resolve_root({'h', 'e', 'a', 'd'}); }),
              "Solo actor: a root key outside 'flor', 'edge' and 'ladd'");
    EXPECT_EQ(error_of([&] { support.set_root_rotation(0, {0, 0, 0, 1}); }),
              "Solo actor: 001e7110 published a root outside 'flor', 'edge' and 'ladd'");
    EXPECT_EQ(error_of([&] { support.set_root_placement(99, {}); }),
              "Solo actor: 001e7110 published a root outside 'flor', 'edge' and 'ladd'");
    support.set_root_rotation(handle, {0, 0, 1, 0});
    EXPECT_EQ(s.roots.world_transform(s.root_indexes[0]).rotation, (Float4{0, 0, 1, 0}));
}

TEST(ActorHosts, GeometryHandlesAreCheckedAndTheMatrixIsRequired) {
    auto actor = actor_over_slabs();
    auto& s = actor->impl();
    const auto& support = s.response_host.support;
    // Geometry 1 has no matrix, so its moving owner is 0; geometry 2 has one and answers with its
    // own handle.
    EXPECT_EQ(support.moving_owner(1), 0u);
    EXPECT_EQ(support.moving_owner(2), 2u);
    // With two slabs the valid handles are 1 and 2; 0 and 3 lie just outside.
    for (const std::uint64_t bad : {0ull, 3ull})
        EXPECT_EQ(error_of([&] { support.moving_owner(bad); }), "Unknown COL geometry handle");
    EXPECT_EQ(error_of([&] { support.owner_matrix(1); }),
              "Solo actor: 001e7110 read the +50 matrix of an object without one");
    EXPECT_EQ(support.owner_matrix(2)[14], 3.0f);
    EXPECT_THROW(support.slot_owner(3), std::out_of_range);
    EXPECT_EQ(s.response_host.history.component(1), nullptr);
    ASSERT_NE(s.response_host.history.component(2), nullptr);
    EXPECT_EQ(s.support_records.at(2).matrix[14], 3.0f);
}

TEST(ActorHosts, FacesNodesAndWater) {
    auto lone = actor_over_slabs();
    auto& s = lone->impl();
    EXPECT_EQ(s.response_host.auxiliary.reach(), 5.0f);
    EXPECT_EQ(error_of([&] { s.response_host.response.node_position(0); }),
              "Solo actor: skeleton node positions need an animation model");
    RecordingAnimation animation;
    auto modelled = actor_over_slabs(&animation);
    EXPECT_EQ(modelled->impl().response_host.response.node_position(4), animation.node0);
    EXPECT_EQ(modelled->impl().response_host.auxiliary.reach(), 5.0f);

    // Actors outside a world's water keep water effects of their own.
    EXPECT_NE(s.water_effects, nullptr);
    EXPECT_NE(s.water_effects, modelled->impl().water_effects);
    EXPECT_EQ(s.water_effects, s.own_water_effects.get());

    // The position the response stores is the published one.
    s.response_host.response.store_point({5, 6, 7, 1});
    EXPECT_EQ(s.has_published_position, 1);
    EXPECT_EQ(lone->position(), (Float4{5, 6, 7, 1}));
    // The body point in the world turns with the floor root about the
    // working position.
    s.body_point = {1, 0, 0, 1};
    // The working position is still the configured (1, 2, 3), although (5, 6, 7) was just
    // published. With the floor root unrotated, (1, 0, 0) + (1, 2, 3) gives (2, 2, 3).
    EXPECT_EQ(s.response_host.response.animation_position(), (Float4{2, 2, 3, 1}));
}

}  // namespace solo_actor_hosts_test
