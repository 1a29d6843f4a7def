/*
 * Exercises how the draw list recycles its batches. commit_batches moves the pending ones into the
 * spares, and pop_batch hands a spare back reset to default values but with its vertex storage
 * kept. clear drops the pending batches and leaves the spares alone.
 */
#include "gui_draw_list.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using tovik::GuiBatch;
using tovik::GuiDrawList;

TEST(GuiDrawList, PoppedBatchesAreDefaultWithOrWithoutSpares) {
    GuiDrawList list;
    const GuiBatch fresh = list.pop_batch();
    EXPECT_EQ(fresh.flush, 0x370550u);
    EXPECT_EQ(fresh.matrix, tovik::kGuiIdentity);
    EXPECT_TRUE(fresh.vertices.empty());

    GuiBatch used = fresh;
    used.flush = 0x4118E0;
    used.slot = 7;
    used.strips = {2};
    used.vertices.resize(2);
    // The large reserve leaves a mark: a capacity of 64 that outlives the reset shows the storage
    // was reused.
    used.vertices.reserve(64);
    used.indices = {0, 1, 2};
    used.perspective = true;
    const GuiBatch copy = used;
    list.batches.push_back(std::move(used));
    list.batches.push_back(fresh);
    list.commit_batches();
    EXPECT_TRUE(list.batches.empty());
    ASSERT_EQ(list.spare.size(), 2u);
    EXPECT_EQ(list.spare[0], copy);  // committed in order
    EXPECT_GE(list.spare[0].vertices.capacity(), 64u);

    EXPECT_EQ(list.pop_batch(), fresh);  // the last spare first
    const GuiBatch reused = list.pop_batch();
    EXPECT_EQ(reused, fresh);
    EXPECT_GE(reused.vertices.capacity(), 64u);  // the spare's storage came along
    EXPECT_TRUE(list.spare.empty());
}

TEST(GuiDrawList, ClearKeepsTheSpares) {
    GuiDrawList list;
    list.batches.push_back(list.pop_batch());
    list.commit_batches();
    // The first pop takes the one spare and the second makes a new batch, so an empty spare list
    // after clear shows that dropped batches are not recycled.
    list.batches.push_back(list.pop_batch());
    list.batches.push_back(list.pop_batch());
    list.clear();
    EXPECT_TRUE(list.batches.empty());
    EXPECT_TRUE(list.spare.empty());
    list.batches.push_back(tovik::default_gui_batch());
    list.commit_batches();
    list.batches.push_back(tovik::default_gui_batch());
    list.clear();
    EXPECT_EQ(list.spare.size(), 1u);
}

}  // namespace
