/*
 * Checks the matrix stack inside IeDrawState and the values a new state starts with. The depth
 * selects the current matrix: writable access grows the stack up to that depth, const access just
 * reads, and a push copies the current level one higher. Lowering the depth keeps the deeper
 * entries, so later code can meet old values there.
 */
#include <gtest/gtest.h>

#include <string>

#include "error_text.h"
#include "gui_draw_error.h"
#include "ie_draw_state.h"

namespace tovik {
namespace ie_draw_state_test {

using test::error_of;

TEST(IeDrawState, StartsAsTheOverlaysState) {
    const IeDrawState state;
    ASSERT_EQ(state.matrices.size(), 1u);
    EXPECT_EQ(state.matrices[0], kConsoleIdentity);
    EXPECT_EQ(state.depth, 0);
    EXPECT_EQ(state.matrix_dirty, 0);
    EXPECT_EQ(state.clip_matrix, kConsoleIdentity);
    EXPECT_EQ(state.screen_space, 1);
    EXPECT_EQ(state.has_clip, 0);
    EXPECT_EQ(state.anchor_node, -1);
    EXPECT_EQ(state.band_node, -1);
    EXPECT_EQ(state.anchor, 0);
    EXPECT_TRUE(state.slot_modes.empty());
}

TEST(IeDrawState, TheStackGrowsWithZeroMatricesUpToTheDepth) {
    IeDrawState state;
    state.depth = 3;
    // Writable access at depth 3 creates levels 1 to 3 as zero matrices, not identities, before
    // the 7 is written.
    state.top_matrix()[5] = 7.0f;
    ASSERT_EQ(state.matrices.size(), 4u);
    EXPECT_EQ(state.matrices[0], kConsoleIdentity);
    EXPECT_EQ(state.matrices[1], ConsoleMatrix{});
    EXPECT_EQ(state.matrices[2], ConsoleMatrix{});
    EXPECT_EQ(state.matrices[3][5], 7.0f);
    // Read without growing: a level past the stack is the zero matrix.
    IeDrawState fresh;
    fresh.depth = 2;
    // The const reference selects the overload that cannot grow the stack, so its size stays 1
    // even at depth 2.
    const IeDrawState& read_only = fresh;
    EXPECT_EQ(read_only.top_matrix(), ConsoleMatrix{});
    EXPECT_EQ(fresh.matrices.size(), 1u);
    fresh.depth = 0;
    EXPECT_EQ(read_only.top_matrix(), kConsoleIdentity);
    // A depth inside the stack neither grows nor clears it.
    state.depth = 0;
    EXPECT_EQ(state.top_matrix(), kConsoleIdentity);
    EXPECT_EQ(state.matrices.size(), 4u);
}

TEST(IeDrawState, PushCopiesTheCurrentMatrixOneLevelUp) {
    IeDrawState state;
    state.top_matrix()[12] = 5.0f;
    ConsoleMatrix& pushed = state.push_matrix();
    EXPECT_EQ(state.depth, 1);
    EXPECT_EQ(pushed, state.matrices[0]);
    pushed[13] = 9.0f;  // the copy is written, the level below stays
    EXPECT_EQ(state.matrices[0][13], 0.0f);
    // Over a stale deeper entry the copy replaces it.
    state.depth = 0;
    // Level 1 is spoiled on purpose: the push has to overwrite the whole old entry rather than
    // reuse it, and the stack stays at 2 levels.
    state.matrices[1][0] = -1.0f;
    state.push_matrix();
    EXPECT_EQ(state.matrices[1], state.matrices[0]);
    EXPECT_EQ(state.matrices.size(), 2u);
}

TEST(IeDrawState, DepthBelowZeroAndTheDrawErrorName) {
    IeDrawState state;
    state.depth = -1;
    EXPECT_EQ(error_of([&] { state.top_matrix(); }),
              "IE draw 003ed290: matrix stack depth below zero");
    EXPECT_EQ(error_of([&] { state.push_matrix(); }),
              "IE draw 003ed290: matrix stack depth below zero");
    // The failed push leaves the depth as it was.
    EXPECT_EQ(state.depth, -1);
    const IeDrawState& read_only = state;
    EXPECT_EQ(error_of([&] { read_only.top_matrix(); }),
              "IE draw 003ed290: matrix stack depth below zero");
    // The address is printed as eight hex digits, so 0x41e560 appears as 0041e560.
    EXPECT_EQ(error_of([] { throw_gui_draw_unhosted(0x41e560, "focus highlight draw"); }),
              "gui draw: unhosted focus highlight draw (0041e560)");
}

}  // namespace ie_draw_state_test
}  // namespace tovik
