/*
 * Computes an actor's upper-body rotations and matrices by running one chain of layers four times
 * and comparing the results. run_upper_body_pass checks the states, smooths the blend factor and
 * prepares the hand targets once; each upper_body_run then changes its own nodes, poses, cursors
 * and aim record, so the runs share no data that they write. Inside a run the layers hand data on
 * through the nodes and poses, in a fixed order: clip keys, compose, aim, arms, hands, head,
 * output rotations. publish_upper_body_runs holds the other runs against run 0.
 */
#include "upper_body_pass.h"

#include <bit>
#include <cstring>
#include <exception>
#include <random>
#include <stdexcept>

#include "aim_arithmetic.h"
#include "worker_pool.h"
#include "worker_pool_scope.h"

namespace tovik {

namespace {

constexpr std::size_t kRunCount = 4;

// The run's own numbers for the words nobody set.
class UnknownWords {
public:
    // The product is 64 bits wide and is cut to 32 for the seed; run 0 gets 0x9E3779B9 + 0x34 =
    // 0x9E3779ED. The multiplier is odd, so the four run indices give four different seeds.
    explicit UnknownWords(std::uint64_t run_index)
        : engine_(static_cast<std::uint32_t>(0x9E3779B9u * (run_index + 1) + 52u)),
          first_run_(run_index == 0) {}

    // Keeps the top 24 bits of a draw, which a float holds exactly, so the result lies in [0, 1)
    // and cannot round up to 1.
    float uniform() { return static_cast<float>(engine_() >> 8) * 0x1.0p-24f; }

    Float4 rotation() {
        for (;;) {
            Float4 q{};
            for (float& c : q) c = 2.0f * uniform() - 1.0f;
            const float length2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
            // Draws again when the quaternion is shorter than 0.1, so the division below never
            // meets a length near zero.
            if (length2 < 0.01f) continue;
            const float length = std::sqrt(length2);
            for (float& c : q) c /= length;
            return q;
        }
    }

    Float4 position() {
        Float4 p{};
        for (int i = 0; i < 3; ++i) p[i] = 120.0f * uniform() - 60.0f;
        // Run 0 takes w = 1 without a draw and the others take w from [-2, 2), so a layer that
        // relies on an unset w makes the runs differ.
        p[3] = first_run_ ? 1.0f : 4.0f * uniform() - 2.0f;
        return p;
    }

private:
    std::mt19937 engine_;
    bool first_run_;
};

Matrix12 node_matrix(const UpperBodyPose& pose) {
    Matrix12 m = pose_quat_matrix3x4(pose.output_rotation);
    m[3] = pose.translation[0];
    m[7] = pose.translation[1];
    m[11] = pose.translation[2];
    return m;
}

// Compares bytes, not values: 0.0 and -0.0 count as different, and NaNs with the same bits as
// equal.
template <typename T>
bool upper_body_pass_same_bits(const T& a, const T& b) {
    static_assert(std::has_unique_object_representations_v<T> || std::is_same_v<T, Float4> ||
                  std::is_same_v<T, Matrix12> || std::is_same_v<T, float>);
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool same_cursors(const UpperBodyJobResult& a, const UpperBodyJobResult& b) {
    for (std::size_t i = 0; i < 2; ++i) {
        const ClipKeyCursor& x = a.cursors[i];
        const ClipKeyCursor& y = b.cursors[i];
        if (x.current_node != y.current_node || x.key_a != y.key_a || x.key_b != y.key_b) {
            return false;
        }
    }
    return true;
}

// These five fields are the ones track_aim can change; the rest of the record comes from the same
// input in each run.
bool same_tail(const UpperBodyAimRecord& a, const UpperBodyAimRecord& b) {
    return upper_body_pass_same_bits(a.world_rotation1, b.world_rotation1) &&
           upper_body_pass_same_bits(a.relative1, b.relative1) &&
           upper_body_pass_same_bits(a.world_rotation2, b.world_rotation2) &&
           upper_body_pass_same_bits(a.relative2, b.relative2) &&
           upper_body_pass_same_bits(a.amount, b.amount);
}

}  // namespace

UpperBodyJobResult upper_body_run(const UpperBodyPassInput& input, const HandTargets& hands,
                                  float blend_value, std::uint64_t run_index) {
    UnknownWords unknown(run_index);
    auto nodes = make_upper_body_nodes(upper_body_parents(input.parents));
    // A field that a layer reads before writing it carries the run's random numbers onward. The
    // order of the draws decides which number each field gets.
    for (UpperBodyNode& node : nodes) {
        node.key_rotation = unknown.rotation();
        node.key_frame_rotation = unknown.rotation();
        node.local = unknown.rotation();
        node.world_rotation = unknown.rotation();
        node.target = unknown.rotation();
        node.saved_world_rotation = unknown.rotation();
        node.key_position = unknown.position();
        node.world_position = unknown.position();
        node.saved_world_position = unknown.position();
    }
    std::array<UpperBodyPose, kUpperBodyNodeCount> poses = input.node_records;
    for (std::size_t i = 0; i < kUpperBodyNodeCount; ++i) {
        if (input.node_known[i] == 0) poses[i].rotation = unknown.rotation();
    }

    UpperBodyJobResult run;
    run.cursors = input.cursors;
    const UpperBodyState& from = upper_body_states()[input.state_a];
    const UpperBodyState& to = upper_body_states()[input.state_b];

    apply_clip_keys(run.cursors[0], run.cursors[1], input.blend_input, blend_value,
                    input.root_rotation, nodes, poses);
    blend_state_weights(from, to, blend_value, nodes);
    if (const auto point = blend_hand_point(input.state_a, input.state_b, blend_value,
                                            input.hand_point, input.default_hand_point)) {
        run.offset = *point;
        run.has_offset = true;
    }
    compose_upper_body(nodes, poses, blend_value, input.root_rotation);

    run.pose = input.aim;
    if (input.targets_known == 0) {
        run.pose.world_rotation1 = unknown.rotation();
        run.pose.relative1 = unknown.rotation();
        run.pose.world_rotation2 = unknown.rotation();
        run.pose.relative2 = unknown.rotation();
        run.pose.amount = unknown.uniform();
    }
    track_aim(run.pose, nodes, input.placement, input.eye_point, input.elapsed);

    ArmInput arms;
    arms.from_state = input.state_a;
    arms.to_state = input.state_b;
    arms.smoothed = blend_value;
    arms.targets = input.arm_targets;
    arms.point1 = input.arm_point1;
    arms.point2 = input.arm_point2;
    ArmOutput reached;
    // solve_arms writes the weight only if an arm chain runs; otherwise carried_value is the
    // input's weight again. The two rotations are read when no state supplies one.
    reached.weight = input.carried_weight;
    reached.rotation20 = unknown.rotation();
    reached.rotation19 = unknown.rotation();
    run.solve_flags = solve_arms(nodes, poses, arms, reached);
    run.carried_value = reached.weight;

    // solve_hand_chain starts from the saved rotation of its chain's fourth ancestor, so node 0's
    // saved frame is brought in line with its world frame before the hands are solved.
    save_node_frame(nodes, 0);
    // False only when the larger mode is exactly 2: modes 0 and 2 give false, 1 and 1 give true.
    // When true, it enables both hands whatever their flags say.
    const bool root_blends = std::max(nodes[0].mode_from, nodes[0].mode_to) != 2;
    solve_hand(nodes, poses, input.hand_type, hands.point1, hands.rotations[2], 16,
               hands.flag1 != 0 || root_blends);
    solve_hand(nodes, poses, input.hand_type, hands.point2, hands.rotations[3], 12,
               hands.flag2 != 0 || root_blends);
    apply_head_look(nodes, input.look_rotation, run.pose.relative1, run.pose.relative2, 14,
                    run.pose.amount);
    write_output_rotations(poses, nodes, from.output_modes, to.output_modes,
                           input.state_a != input.state_b, blend_value);

    for (std::size_t i = 0; i < kUpperBodyNodeCount; ++i) {
        run.node_rotations[i] = poses[i].output_rotation;
        run.node_matrices[i] = node_matrix(poses[i]);
    }
    return run;
}

void publish_upper_body_runs(const std::array<UpperBodyJobResult, 4>& runs,
                             UpperBodyPassResult& result) {
    const UpperBodyJobResult& first = runs[0];
    for (std::size_t j = 1; j < kRunCount; ++j) {
        const UpperBodyJobResult& other = runs[j];
        const char* differs = nullptr;
        // The first difference found here ends the comparison with ok still false and nothing
        // published but the error.
        if (!same_cursors(first, other)) {
            differs = "001d6120 cursors";
        } else if (!upper_body_pass_same_bits(first.carried_value, other.carried_value)) {
            differs = "+308";
        } else if (first.has_offset != other.has_offset ||
                   (first.has_offset && !upper_body_pass_same_bits(first.offset, other.offset))) {
            differs = "node 0 +1b0";
        }
        if (differs != nullptr) {
            result.error = std::string(differs) + " depends on unknown words";
            return;
        }
    }

    result.ok = true;
    result.cursor_word = first.carried_value;
    result.cursors = first.cursors;
    // Needs no comparison: the word follows from the two states alone, which are the same in each
    // run.
    result.solve_flags = first.solve_flags;
    if (first.has_offset) result.node0_value = first.offset;
    bool tail_agrees = true;
    for (std::size_t j = 1; j < kRunCount; ++j) {
        tail_agrees = tail_agrees && same_tail(first.pose, runs[j].pose);
    }
    if (tail_agrees) result.tail = first.pose;
    for (std::size_t n = 0; n < kUpperBodyNodeCount; ++n) {
        // Matrix and rotation are judged apart, so a node can publish its rotation while its
        // matrix stays empty, as when only the translation differs.
        bool matrix = true, rotation = true;
        for (std::size_t j = 1; j < kRunCount; ++j) {
            matrix = matrix &&
                     upper_body_pass_same_bits(first.node_matrices[n], runs[j].node_matrices[n]);
            rotation = rotation && upper_body_pass_same_bits(first.node_rotations[n],
                                                             runs[j].node_rotations[n]);
        }
        if (matrix) result.node_matrices[n] = first.node_matrices[n];
        if (rotation) result.node_rotations[n] = first.node_rotations[n];
    }
}

UpperBodyPassResult run_upper_body_pass(const UpperBodyPassInput& input) {
    upper_body_states();
    upper_body_node_templates();
    // upper_body_run indexes the state table without a check of its own, so the range has to be
    // settled here.
    if (input.state_a >= kUpperBodyStateCount || input.state_b >= kUpperBodyStateCount) {
        throw std::runtime_error("Upper-body pass: state outside the table");
    }
    UpperBodyPassResult result;
    result.cursor_word = input.carried_weight;
    result.cursors = input.cursors;
    std::array<UpperBodyJobResult, kRunCount> runs{};
    try {
        result.blend_value = pose_smoothstep(input.blend_input);
        const HandTargets hands =
            prepare_hand_targets(input.hands, input.hand_matrix1, input.hand_matrix2);
        const float blend = result.blend_value;
        if (WorkerPool* pool = current_worker_pool()) {
            // Each job writes only its own slot of runs and reads the shared input by const
            // reference, so the result does not depend on which job finishes first.
            pool->for_each_index(kRunCount, [&](std::uint64_t j) {
                runs[j] = upper_body_run(input, hands, blend, j);
            });
        } else {
            for (std::size_t j = 0; j < kRunCount; ++j) {
                runs[j] = upper_body_run(input, hands, blend, j);
            }
        }
    } catch (const std::exception& e) {
        result.error = e.what();
        return result;
    }

    publish_upper_body_runs(runs, result);
    return result;
}

}  // namespace tovik
