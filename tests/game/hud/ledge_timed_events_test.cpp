/*
 * Checks that ledge_timed_events makes one event per given time, in the given order, with the time
 * in both phase fields, and none for an empty list.
 */
#include "ledge_timed_events.h"

#include <gtest/gtest.h>

namespace tovik::ledge_timed_events_test {

TEST(LedgeTimedEvents, OneEvent92PerTimeInOrder) {
    const std::vector<LedgeTimedEvent> events = ledge_timed_events(0x44, {0.6f, 0.625f, 0.975f});
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].phase, 0.625f);
    EXPECT_EQ(events[1].phase_again, 0.625f);
    EXPECT_EQ(events[2].event, 92u);
    EXPECT_EQ(events[0].actor, 0x44u);
    EXPECT_TRUE(ledge_timed_events(1, {}).empty());
}

}  // namespace tovik::ledge_timed_events_test
