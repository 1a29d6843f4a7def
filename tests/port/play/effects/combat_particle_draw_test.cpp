#include "combat_particle_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "play_particle_state.h"

namespace combat_particle_draw_test {
namespace {

using namespace tovik;
using particle::ParticleBatch;
using particle::QuadMatrix;

QuadMatrix shifted(float x) {
    return {particle::Quad{1, 0, 0, 0}, particle::Quad{0, 1, 0, 0}, particle::Quad{0, 0, 1, 0},
            particle::Quad{x, 0, 0, 1}};
}

ParticleBatch batch(std::int32_t pass, std::optional<QuadMatrix> attach) {
    ParticleBatch b;
    b.pass = pass;
    if (attach) {
        b.attach_matrix = *attach;
        b.has_attach_matrix = 1;
    }
    return b;
}

// Runs as "passes@x" (x of the attach matrix's last row, "-" for none).
std::vector<std::string> runs_of(std::vector<ParticleBatch> batches) {
    std::vector<std::string> out;
    for (const play::AttachRun& run : play::split_attach_runs(std::move(batches))) {
        std::string text;
        for (const ParticleBatch& b : run.batches) text += std::to_string(b.pass);
        text += run.attach ? "@" + std::to_string(int((*run.attach)[3][0])) : "@-";
        out.push_back(text);
    }
    return out;
}

TEST(CombatParticleDraw, BatchesSplitIntoRunsOfOneAttachMatrix) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QuadMatrix with_nan = shifted(4);
    with_nan[1][2] = nan;
    struct Case {
        const char* name;
        std::vector<ParticleBatch> batches;
        std::vector<std::string> runs;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"no attach matrices", {batch(1, {}), batch(2, {})}, {"12@-"}},
        {"alternating matrices: one draw per run",
         {batch(1, shifted(1)), batch(2, shifted(1)), batch(3, shifted(2)), batch(4, shifted(1)), batch(5, {})},
         {"12@1", "3@2", "4@1", "5@-"}},
        {"a NaN never matches", {batch(1, with_nan), batch(2, with_nan)}, {"1@4", "2@4"}},
    };
    for (const Case& c : cases) EXPECT_EQ(runs_of(c.batches), c.runs) << c.name;
}

TEST(CombatParticleDraw, MissingInstancesDrawNothing) {
    particle::ParticleDefinition definition;
    play::PlayParticleState state{{&definition}};
    int hand_overs = 0;
    const play::ParticleHandOver count = [&](const std::string&, std::vector<ParticleBatch>,
                                             const std::array<float, 16>&) -> std::uint64_t {
        ++hand_overs;
        return 1;
    };
    const std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(play::draw_combat_particle(state, 0, identity, count), 0u);
    EXPECT_EQ(play::draw_combat_particle(state, 9, identity, count), 0u);
    // An instance with no emitters yields no batches and no hand-over.
    state.combat_instances[9] = particle::make_owned_instance(state.world);
    EXPECT_EQ(play::draw_combat_particle(state, 9, identity, count), 0u);
    EXPECT_EQ(hand_overs, 0);
}

}  // namespace
}  // namespace combat_particle_draw_test

namespace combat_particle_draw_test {
namespace {

TEST(CombatParticleDraw, TaserWireSegmentsFaceTheCamera) {
    // A wire along x from the origin, seen from 10 units up: the offset is
    // along y, |V| x tan(angle) / 448 wide at each end.
    std::vector<play::TaserWirePoint> points(3);
    points[0].position = {0, 0, 0, 1};
    points[1].position = {4, 0, 0, 1};
    points[2].position = {4, 0, 10, 1};  // the last segment points at the camera
    points[0].colour = {1, 0, 0, 1};
    points[1].colour = {0, 1, 0, 1};
    points[2].colour = {0, 0, 1, 1};
    const float angle = std::atan(44.8f);  // factor 0.1
    const ShatterPieceBatch piece = play::taser_wire_piece(points, {4, 0, 10}, angle);
    EXPECT_EQ(piece.texture_handle, -1);
    EXPECT_EQ(piece.alpha_1, 0x8000000044u);
    ASSERT_EQ(piece.pieces.size(), 12u);
    // D x V = (4, 0, 0) x (4, 0, 10) = (0, -40, 0): scaled to |V| x 0.1.
    const float half0 = std::sqrt(116.0f) * 0.1f;
    EXPECT_FLOAT_EQ(piece.pieces[0].position[1], half0);   // P0 - W0
    EXPECT_FLOAT_EQ(piece.pieces[1].position[1], -half0);  // P0 + W0
    EXPECT_FLOAT_EQ(piece.pieces[2].position[1], 1.0f);    // P1 - W1, |V| = 10
    EXPECT_EQ(piece.pieces[0].position[3], 1.0f);
    EXPECT_EQ(piece.pieces[0].colour, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(piece.pieces[2].colour, (std::array<float, 4>{0, 1, 0, 1}));
    // Vertex order 0, 1, 2, 1, 2, 3.
    EXPECT_EQ(piece.pieces[3].position, piece.pieces[1].position);
    EXPECT_EQ(piece.pieces[4].position, piece.pieces[2].position);
    // At the camera's own point the cross product is zero: no offset.
    EXPECT_EQ(piece.pieces[11].position, (std::array<float, 4>{4, 0, 10, 1}));
    EXPECT_EQ(piece.pieces[11].colour, (std::array<float, 4>{0, 0, 1, 1}));

    EXPECT_TRUE(play::taser_wire_piece({points[0]}, {0, 0, 10}, angle).pieces.empty());
}

}  // namespace
}  // namespace combat_particle_draw_test
