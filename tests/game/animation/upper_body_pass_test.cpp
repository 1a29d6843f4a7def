/*
 * Runs the upper-body pass on one fully specified input and on small variations of it, and checks
 * which outputs are published, which stay absent and which errors come back. The tests that run
 * the pass start from known_input and change a few fields, so a difference in the result can be
 * traced to those fields. The publishing test skips the pass: it edits four job results by hand
 * and gives them to publish_upper_body_runs, which either merges them or names the output on which
 * they disagree. It starts from default job results, whose contents the last test pins down.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "error_text.h"
#include "upper_body_fixture.h"
#include "upper_body_pass.h"
#include "worker_pool.h"
#include "worker_pool_scope.h"

namespace tovik::upper_body_pass_test {
namespace {

using test::error_of;

// States 0 and 0 read only words the input sets: every output of theirs is
// a pose rotation or a target that the hands and the head layer write.
UpperBodyPassInput known_input() {
    UpperBodyPassInput input;
    input.parents = test::kUpperBodyParents;
    input.node_records = test::upper_body_fixture_poses();
    // One entry per node, where nonzero marks that node's pose as known. Tests clear single
    // entries to see which outputs disappear with them.
    input.node_known.fill(1);
    input.blend_input = 0.3f;
    input.aim.node1 = 14;
    input.aim.active = 1;
    input.aim.tracking = 1;
    input.aim.target_point = {0, 10, 1.5f, 1};
    input.elapsed = 1.0f / 30.0f;
    input.hands.frames.fill(kIdentityMatrix16);
    // With no cursor active this value comes back unchanged as cursor_word, which the first test
    // checks exactly.
    input.carried_weight = 0.25f;
    return input;
}

// Compares storage rather than value, so 0.0f and -0.0f differ and two NaNs with the same bits
// match. T must be trivially copyable and free of padding, since padding bytes would be compared
// too.
template <typename T>
bool same_bits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool same_result(const UpperBodyPassResult& a, const UpperBodyPassResult& b) {
    bool same = a.ok == b.ok && a.error == b.error && same_bits(a.blend_value, b.blend_value) &&
                same_bits(a.cursor_word, b.cursor_word) && a.solve_flags == b.solve_flags &&
                a.node0_value.has_value() == b.node0_value.has_value() &&
                a.tail.has_value() == b.tail.has_value();
    // Presence is compared first and values only where both sides hold one, so an empty optional
    // is never dereferenced. A node absent on one side has already made the result false.
    for (std::size_t n = 0; n < kUpperBodyNodeCount; ++n) {
        same = same && a.node_matrices[n].has_value() == b.node_matrices[n].has_value() &&
               a.node_rotations[n].has_value() == b.node_rotations[n].has_value();
        if (a.node_matrices[n] && b.node_matrices[n]) {
            same = same && same_bits(*a.node_matrices[n], *b.node_matrices[n]);
        }
        if (a.node_rotations[n] && b.node_rotations[n]) {
            same = same && same_bits(*a.node_rotations[n], *b.node_rotations[n]);
        }
    }
    if (a.tail && b.tail) same = same && *a.tail == *b.tail;
    return same;
}

TEST(UpperBodyPass, EveryWordKnownPublishesAllNodes) {
    const UpperBodyPassResult r = run_upper_body_pass(known_input());
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.error, "");
    for (std::size_t n = 0; n < kUpperBodyNodeCount; ++n) {
        EXPECT_TRUE(r.node_matrices[n].has_value()) << n;
        EXPECT_TRUE(r.node_rotations[n].has_value()) << n;
    }
    EXPECT_EQ(r.blend_value, pose_smoothstep(0.3f));
    EXPECT_EQ(r.cursor_word, 0.25f);
    // No cursor is active in this input, and the pass is still expected to succeed without a node
    // 0 value.
    EXPECT_FALSE(r.node0_value.has_value());
    ASSERT_TRUE(r.tail.has_value());
    // The aim is active and tracking for 1/30 of a second, so its amount must have left zero.
    EXPECT_GT(r.tail->amount, 0.0f);
    // Node 0 outputs its pose rotation (mode 1), aligned to its rest.
    EXPECT_EQ(*r.node_rotations[0], test::upper_body_fixture_poses()[0].rotation);
    const Matrix12& m = *r.node_matrices[0];
    EXPECT_EQ(m[11], 1.0f);  // the translation's z
}

TEST(UpperBodyPass, AnUnsetRotationThatReachesItsMatrixLeavesThatMatrixAbsent) {
    UpperBodyPassInput input = known_input();
    // Marking one node unknown is not an error. The run still succeeds, and what depends on the
    // unknown rotation is left empty instead of being filled with a guess.
    input.node_known[0] = 0;
    const UpperBodyPassResult r = run_upper_body_pass(input);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.node_matrices[0].has_value());
    EXPECT_FALSE(r.node_rotations[0].has_value());
    for (std::size_t n = 1; n < kUpperBodyNodeCount; ++n) {
        EXPECT_TRUE(r.node_matrices[n].has_value()) << n;
    }
    // Unset aim rotations and amount leave the trailing block out.
    UpperBodyPassInput unset = known_input();
    // Tracking is switched off along with targets_known, so that the aim is not turned toward its
    // target point during this run.
    unset.targets_known = 0;
    unset.aim.tracking = 0;
    const UpperBodyPassResult t = run_upper_body_pass(unset);
    EXPECT_TRUE(t.ok) << t.error;
    EXPECT_FALSE(t.tail.has_value());
}

// A bad state is thrown to the caller, unlike a failure inside a run, which comes back in the
// result's error field. error_of gives an empty string when nothing is thrown.
TEST(UpperBodyPass, StatesAboveTheTableFailBeforeAnyRun) {
    UpperBodyPassInput input = known_input();
    input.state_a = 25;
    EXPECT_EQ(error_of([&] { run_upper_body_pass(input); }),
              "Upper-body pass: state outside the table");
    // Back to a valid state, so the next failure can come from state_b alone.
    input.state_a = 0;
    input.state_b = 200;
    EXPECT_EQ(error_of([&] { run_upper_body_pass(input); }),
              "Upper-body pass: state outside the table");
    // 24 is the last state accepted and 25 above is the first refused, so the pair fixes the
    // table's upper bound.
    input.state_b = 24;
    EXPECT_EQ(error_of([&] { run_upper_body_pass(input); }), "");
}

TEST(UpperBodyPass, ARunsFailureIsTheResultsError) {
    UpperBodyPassInput input = known_input();
    const std::vector<float> keys = {0, 0, 0, 1};
    input.cursors[0].active = 1;
    input.cursors[0].keys = keys;
    input.cursors[0].node_limit = 1;
    input.cursors[0].rotation_mask = 1;
    // The clip holds four floats, a single rotation, so key 4 lies past its end whether keys are
    // counted in floats or in rotations.
    input.cursors[0].key_a = 4;
    const UpperBodyPassResult r = run_upper_body_pass(input);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Upper-body pose: 001d6120 reads a key outside the clip");
    for (const auto& m : r.node_matrices) EXPECT_FALSE(m.has_value());
}

TEST(UpperBodyPass, TheSameResultWithAndWithoutAPool) {
    std::vector<UpperBodyPassInput> inputs = {known_input(), known_input(), known_input()};
    // The three inputs cover a full result, one with absent entries, and one with other states, a
    // hand type and arm targets.
    inputs[1].node_known[0] = 0;
    inputs[2].state_a = 3;
    inputs[2].state_b = 13;
    inputs[2].hand_type = 2;
    inputs[2].arm_targets = {
        {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}}};
    inputs[2].arm_point1 = {0.3f, 1.0f, 1.4f, 1};
    std::vector<UpperBodyPassResult> alone;
    // The reference results have to be computed before the WorkerPoolScope below exists, or both
    // sides of the comparison would run with the pool.
    for (const auto& input : inputs) alone.push_back(run_upper_body_pass(input));
    WorkerPool pool(3);
    // Declared after the pool and therefore destroyed before it, so the scope never refers to a
    // pool that is gone.
    WorkerPoolScope scope(&pool);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const UpperBodyPassResult shared = run_upper_body_pass(inputs[i]);
        EXPECT_TRUE(same_result(shared, alone[i])) << i << " " << shared.error;
    }
}

// Four runs that should agree are made to disagree in one place at a time. A difference in the
// cursors, the carried value or the node 0 offset fails the whole result, while a difference in a
// matrix, a rotation or the aim amount only leaves that output out.
TEST(UpperBodyPass, EssentialOutputsThatDifferFailByName) {
    struct Case {
        const char* name;
        void (*change)(std::array<UpperBodyJobResult, 4>&);
        const char* error;
    };
    // The "cursor word" row sets -0.0f in one run against 0.0f in the others. The two are equal as
    // numbers and must still fail, so the carried value has to be compared by its bits.
    const Case cases[] = {
        {"agree", [](auto&) {}, ""},
        {"cursor key", [](auto& r) { r[2].cursors[1].key_b = 8; },
         "001d6120 cursors depends on unknown words"},
        {"cursor node", [](auto& r) { r[1].cursors[0].current_node = 3; },
         "001d6120 cursors depends on unknown words"},
        {"cursors first",
         [](auto& r) {
             // Two outputs differ here and the cursors are the one reported, which fixes the order
             // of the checks.
             r[3].carried_value = 1.0f;
             r[3].cursors[0].key_a = 4;
         },
         "001d6120 cursors depends on unknown words"},
        {"cursor word", [](auto& r) { r[3].carried_value = -0.0f; },
         "+308 depends on unknown words"},
        {"offset present", [](auto& r) { r[1].has_offset = true; },
         "node 0 +1b0 depends on unknown words"},
        {"offset value",
         [](auto& r) {
             // The offset is made present in all four runs so that the presence check passes and
             // the single differing component is what fails.
             for (auto& run : r) run.has_offset = true;
             r[2].offset[3] = 1.0f;
         },
         "node 0 +1b0 depends on unknown words"},
        {"solve word and matrix",
         [](auto& r) {
             // None of these differences is an error. Matrix 5, rotation 7 and the tail go absent,
             // and the solve word is still published as 0 although run 1 holds 1.
             r[1].solve_flags = 1;
             r[2].node_matrices[5][0] = 1.0f;
             r[3].node_rotations[7][1] = 1.0f;
             r[1].pose.amount = 0.5f;
         },
         ""},
    };
    for (const Case& c : cases) {
        // Value-initialised runs are identical, so the edit made by the case is the sole source of
        // disagreement.
        std::array<UpperBodyJobResult, 4> runs{};
        c.change(runs);
        UpperBodyPassResult result;
        publish_upper_body_runs(runs, result);
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_EQ(result.ok, std::string(c.error).empty()) << c.name;
        if (result.ok) {
            // Only "agree" and the last row get here. The expected presence is read from the
            // edited run itself: a value still at zero was not touched and must be published,
            // while 1.0f marks the row that changed it.
            EXPECT_EQ(result.node_matrices[5].has_value(), runs[2].node_matrices[5][0] == 0.0f);
            EXPECT_EQ(result.node_rotations[7].has_value(), runs[3].node_rotations[7][1] == 0.0f);
            EXPECT_TRUE(result.node_matrices[6].has_value());
            EXPECT_EQ(result.tail.has_value(), runs[1].pose.amount == 0.0f);
            EXPECT_EQ(result.solve_flags, 0u);
        } else {
            // A failure publishes no matrices, even though the matrices of these runs agree.
            for (const auto& m : result.node_matrices) EXPECT_FALSE(m.has_value());
        }
    }
}

TEST(UpperBodyPass, DefaultJobRecords) {
    // A const object without an initialiser compiles only if its members are given values by
    // initialisers or constructors, so this line also guards against a member left uninitialised.
    const UpperBodyJobResult a, b;
    EXPECT_FALSE(a.has_offset);
    for (const Matrix12& m : a.node_matrices) {
        // Compared as bits because -0.0f would pass an ordinary comparison with zero.
        for (float v : m) EXPECT_EQ(std::bit_cast<std::uint32_t>(v), 0u);
    }
    for (const Float4& q : a.node_rotations) EXPECT_EQ(q, (Float4{0, 0, 0, 0}));
    EXPECT_EQ(a.carried_value, 0.0f);
    EXPECT_EQ(a.solve_flags, 0u);
    for (const ClipKeyCursor& c : a.cursors) {
        EXPECT_EQ(c.active, 0);
        EXPECT_TRUE(c.keys.empty());
        EXPECT_EQ(c.current_node, 0);
        EXPECT_EQ(c.key_a, 0);
    }
    EXPECT_EQ(a.pose.node1, -1);
    EXPECT_EQ(a.pose.node2, -1);
    EXPECT_EQ(a.pose.active, 0);
    EXPECT_EQ(a.pose.relative1, (Float4{0, 0, 0, 1}));
    EXPECT_EQ(a.pose.amount, 0.0f);
    EXPECT_EQ(a.pose, b.pose);
}

}  // namespace
}  // namespace tovik::upper_body_pass_test
