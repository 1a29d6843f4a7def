#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "npc_ai_controller.h"
#include "npc_test_actors.h"
#include "npc_test_remote.h"

namespace npc_remote_trace_test {
using namespace tovik;

// The variable is read once per process, at the first call; this program has
// no other test that asks the trace switch.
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

    // A remote NPC's updates 1, 4 and 7 print one line each.
    test::Remote r;
    NpcRemoteMotion m;
    m.position = {10.0f, 2.0f, 0.0f, 1.0f};
    m.speed = 0.5f;
    r.motion = m;
    std::vector<int> printed;
    std::string first;
    for (int update = 1; update <= 7; ++update) {
        testing::internal::CaptureStdout();
        r.update();
        const std::string out = testing::internal::GetCapturedStdout();
        if (!out.empty()) printed.push_back(update);
        if (update == 1) first = out;
    }
    EXPECT_EQ(printed, (std::vector<int>{1, 4, 7}));
    EXPECT_EQ(first.rfind("NPC REMOTE TRACE id 0x5 pos (10.00, 0.00, 0.00) +44 (10.00, 2.00, 0.00) "
                          "dist 2.00 +38 0x80 +320c 0x0 +2c8 ",
                          0),
              0u)
        << first;
    EXPECT_NE(first.find("+3c 0.500 +150 0x20003"), std::string::npos) << first;
    EXPECT_EQ(first.back(), '\n');
}

}  // namespace npc_remote_trace_test
