// A link's measure from its reliable frames and the status the scores
// screen's connection icons show of it.

#include "lan_link_measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tovik::lan {
namespace {

struct StatusCase {
    std::string name;
    LanLinkSample sample;
    float status;
};

TEST(LanLinkStatus, MapsRoundTripAndResendsIntoZeroToOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const StatusCase cases[] = {
        {"not timed yet, nothing resent", {false, 0.0, 0.0}, 1.0F},
        {"an untimed round trip is not read", {false, 9000.0, 0.0}, 1.0F},
        {"a quick link", {true, 20.0, 0.0}, 1.0F},
        {"the full round trip", {true, 250.0, 0.05}, 1.0F},
        {"half way to the worst round trip", {true, 875.0, 0.0}, 0.5F},
        {"the worst round trip", {true, 1500.0, 0.0}, 0.0F},
        {"beyond the worst round trip", {true, 60000.0, 0.0}, 0.0F},
        {"half way to the worst resends", {true, 20.0, 0.35}, 0.5F},
        {"every send a resend", {false, 0.0, 1.0}, 0.0F},
        {"both halves", {true, 875.0, 0.35}, 0.25F},
        {"a round trip that is no number", {true, nan, 0.0}, 0.0F},
        {"a resend share that is no number", {true, 20.0, nan}, 0.0F},
        {"an endless round trip", {true, inf, 0.0}, 0.0F},
        {"a share above one", {true, 20.0, 7.0}, 0.0F},
        {"a negative share", {true, 20.0, -3.0}, 1.0F},
    };
    for (const StatusCase& c : cases) {
        const float status = lan_link_status(c.sample);
        EXPECT_FLOAT_EQ(status, c.status) << c.name;
        EXPECT_TRUE(status >= 0.0F && status <= 1.0F) << c.name;
    }
}

TEST(LanLinkMeasure, SmoothsRoundTripsAndCountsRecentResends) {
    LanLinkMeasure measure;
    EXPECT_FALSE(measure.sample().timed);
    EXPECT_EQ(measure.sample().resend_share, 0.0);
    // The round trip is the least of the last sixteen: a late answer (a
    // peer's stalled frame) among quick ones says nothing of the link, a
    // link late every time is slow.
    measure.acknowledged(100);
    EXPECT_TRUE(measure.sample().timed);
    EXPECT_DOUBLE_EQ(measure.sample().round_trip_ms, 100.0);
    measure.acknowledged(900);
    EXPECT_DOUBLE_EQ(measure.sample().round_trip_ms, 100.0);
    for (int i = 0; i < 15; ++i) measure.acknowledged(900);
    EXPECT_DOUBLE_EQ(measure.sample().round_trip_ms, 900.0);
    measure.acknowledged(40);
    EXPECT_DOUBLE_EQ(measure.sample().round_trip_ms, 40.0);
    // A resend moves the share a sixteenth towards all; first sends move it back.
    measure.sent(false);
    EXPECT_DOUBLE_EQ(measure.sample().resend_share, 0.0);
    measure.sent(true);
    EXPECT_DOUBLE_EQ(measure.sample().resend_share, 1.0 / 16.0);
    for (int i = 0; i < 200; ++i) measure.sent(true);
    EXPECT_GT(measure.sample().resend_share, 0.99);
    EXPECT_EQ(lan_link_status(measure.sample()), 0.0F);
    for (int i = 0; i < 200; ++i) measure.sent(false);
    EXPECT_LT(measure.sample().resend_share, 0.01);
    EXPECT_EQ(lan_link_status(measure.sample()), 1.0F);
    // A long stall of acknowledgements pulls the round trip up over time.
    for (int i = 0; i < 100; ++i) measure.acknowledged(3000);
    EXPECT_EQ(lan_link_status(measure.sample()), 0.0F);
}

}  // namespace
}  // namespace tovik::lan
