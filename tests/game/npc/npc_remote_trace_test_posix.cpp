#include <cstdlib>

#include <gtest/gtest.h>

#include "npc_ai_controller.h"
#include "npc_test_actors.h"

namespace npc_remote_trace_test {
using namespace tovik;

// The variable is read once per process, at the first call; no other test
// of this program asks the trace switch.
TEST(NpcRemoteTrace, EveryThirdUpdateOfEachNpcPrintsFromTheFirst) {
    ASSERT_EQ(setenv("TOVIK_NPC_REMOTE_TRACE", "3", 1), 0);
    test::RecordingActors actors;
    auto a = actors.make("A");
    auto b = actors.make("B");
    std::vector<int> due_a;
    std::vector<int> due_b;
    for (int update = 1; update <= 8; ++update) {
        if (NpcAiController::remote_trace_due(*a)) due_a.push_back(update);
        if (update % 2 == 0 && NpcAiController::remote_trace_due(*b)) due_b.push_back(update / 2);
    }
    EXPECT_EQ(due_a, (std::vector<int>{1, 4, 7}));
    EXPECT_EQ(due_b, (std::vector<int>{1, 4}));
    ASSERT_EQ(setenv("TOVIK_NPC_REMOTE_TRACE", "1", 1), 0);
    EXPECT_FALSE(NpcAiController::remote_trace_due(*a));  // still every third: update 9
}

}  // namespace npc_remote_trace_test
