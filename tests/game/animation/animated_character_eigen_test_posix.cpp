// The character's skinned vertices against linear-blend skinning computed
// with Eigen in double precision from the pose, the bind pose and the root
// placement (a host-only test: the cross build has no Eigen).
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <vector>

#include "animated_character.h"
#include "character_scene.h"

namespace tovik::character_eigen_tests {
namespace {

// Every run of four in a Matrix16 becomes one column here, so entries 12 to 14, the translation,
// land in the last column. Products of these matrices therefore apply right to left.
Eigen::Matrix4d column_matrix(const Matrix16& m) {
    Eigen::Matrix4d out;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) out(r, c) = m[4 * c + r];
    }
    return out;
}

TEST(AnimatedCharacterPeer, SkinnedVerticesMatchLinearBlendSkinning) {
    test::CharacterScene s(21, {{"body", test::blended_mesh(21, 2, 20, 30, 5), nullptr, 0},
                                {"arm", test::blended_mesh(21, 7, 4, 9, 1), nullptr, 0}});
    s.character.play("Turn", MotionInstallMode::replace);
    const float half = 0.35f;
    // The quaternion holds the sine and cosine of half the angle, so 0.35 gives a turn of 0.7
    // radians about z.
    s.character.set_root_transform(test::kSceneAnchor, {0.0f, 0.0f, std::sin(half), std::cos(half)},
                                   {4.0f, -2.0f, 1.5f, 1.0f}, false);
    for (int i = 0; i < 5; ++i) s.frame();

    const AnimationPlayerState& player = s.character.model().player();
    // Without these two checks a root that stayed near the origin would let the comparison pass
    // while proving nothing about root placement.
    ASSERT_GT(std::fabs(player.root_rotation[2]), 0.1f);
    ASSERT_GT(std::fabs(player.root_translation[0]), 1.0f);
    // Eigen's constructor takes w first, while the player stores x, y, z, w.
    const Eigen::Quaterniond q(player.root_rotation[3], player.root_rotation[0],
                               player.root_rotation[1], player.root_rotation[2]);
    Eigen::Matrix4d root = Eigen::Matrix4d::Identity();
    root.topLeftCorner<3, 3>() = q.normalized().toRotationMatrix();
    for (int k = 0; k < 3; ++k) root(k, 3) = player.root_translation[k];
    // Normals take the turn but not the move, so the translation column is put back to that of the
    // identity.
    Eigen::Matrix4d turn = root;
    turn.col(3) = Eigen::Vector4d(0, 0, 0, 1);

    const std::vector<SkeletonBindBone> bind = skeleton_bind_pose(s.character.skeleton());
    std::vector<Eigen::Matrix4d> position(21), normal(21);
    for (std::size_t b = 0; b < 21; ++b) {
        // The inverse bind matrix acts first and takes a vertex into its bone's space, then the
        // bone's world matrix poses it. The root comes last, outside the skeleton.
        const Eigen::Matrix4d skin =
            column_matrix(player.world_matrices[b]) * column_matrix(bind[b].inverse_bind);
        position[b] = root * skin;
        normal[b] = turn * skin;
    }

    for (std::size_t p = 0; p < 2; ++p) {
        const SkmModel& model = s.character.parts()[p].mesh;
        const SkmMesh& mesh = s.character.skinned_parts()[p].mesh;
        // The skinned mesh holds the vertices of all chunks in a row; base is where the current
        // chunk begins.
        std::size_t base = 0;
        for (const SkmChunk& chunk : model.chunks) {
            const std::size_t v = chunk.vertices.size();
            std::vector<Eigen::Vector4d> pos(v, Eigen::Vector4d::Zero()),
                nrm(v, Eigen::Vector4d::Zero());
            for (const SkmInfluence& influence : chunk.influences) {
                // A chunk with a single influence is rigid: that bone takes every vertex at weight
                // 1, and the influence's own range and weights are not read.
                const bool only = chunk.influences.size() == 1;
                const std::size_t first = only ? 0 : influence.first_vertex;
                const std::size_t count = only ? v : influence.weights.size();
                for (std::size_t k = 0; k < count; ++k) {
                    const SkmVertex& vertex = chunk.vertices[first + k];
                    const double w = only ? 1.0 : influence.weights[k];
                    const Eigen::Vector4d x(vertex.position[0], vertex.position[1],
                                            vertex.position[2], 1.0);
                    const Eigen::Vector4d n(vertex.normal[0], vertex.normal[1], vertex.normal[2],
                                            0.0);
                    // Influences may overlap on a vertex, so the sums start at zero and each bone
                    // adds its weighted share.
                    pos[first + k] += w * (position[influence.bone] * x);
                    nrm[first + k] += w * (normal[influence.bone] * n);
                }
            }
            for (std::size_t o = 0; o < v; ++o) {
                // Entries 0 to 3 of a skinned vertex are the position and 4 to 7 the normal; the
                // fourth component of both is compared too.
                const auto& got = mesh.vertices[base + o];
                for (int k = 0; k < 4; ++k) {
                    // Relative to the size: the chain reaches 50 units out, where a
                    // float's own step is about 4e-6.
                    const double tolerance = 1e-5 * std::max(1.0, std::fabs(pos[o][k]));
                    EXPECT_NEAR(got[k], pos[o][k], tolerance) << "part " << p << " vertex " << o;
                    EXPECT_NEAR(got[4 + k], nrm[o][k], 1e-5) << "part " << p << " vertex " << o;
                }
            }
            base += v;
        }
    }
}

}  // namespace
}  // namespace tovik::character_eigen_tests
