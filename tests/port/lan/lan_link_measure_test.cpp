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
    // A resend moves the share a sixteenth towards all, for good once the
    // peer is heard from again; first sends move it back.
    std::uint64_t now = 1000;
    measure.heard(now);
    measure.sent(false);
    EXPECT_DOUBLE_EQ(measure.sample().resend_share, 0.0);
    measure.sent(true);
    EXPECT_DOUBLE_EQ(measure.sample().resend_share, 1.0 / 16.0);
    measure.heard(now += 100);
    EXPECT_DOUBLE_EQ(measure.sample().resend_share, 1.0 / 16.0);
    measure.sent(true);
    EXPECT_DOUBLE_EQ(measure.sample().resend_share, 1.0 - (15.0 / 16.0) * (15.0 / 16.0));
    measure.heard(now += 100);
    EXPECT_DOUBLE_EQ(measure.sample().resend_share, 1.0 - (15.0 / 16.0) * (15.0 / 16.0));
    for (int i = 0; i < 200; ++i) {
        measure.sent(true);
        measure.heard(now += 100);
    }
    EXPECT_GT(measure.sample().resend_share, 0.99);
    EXPECT_EQ(lan_link_status(measure.sample()), 0.0F);
    for (int i = 0; i < 200; ++i) measure.sent(false);
    EXPECT_LT(measure.sample().resend_share, 0.01);
    EXPECT_EQ(lan_link_status(measure.sample()), 1.0F);
    // A long stall of acknowledgements pulls the round trip up over time.
    for (int i = 0; i < 100; ++i) measure.acknowledged(3000);
    EXPECT_EQ(lan_link_status(measure.sample()), 0.0F);
}

// A link's resends between two datagrams of its peer, on a made-up clock:
// while the peer is silent they read as lost; once it is heard from, those
// that went into a silence a live peer never keeps (its machine held its
// process back, or it was busy loading) were not lost and no longer count,
// and those that went while the peer kept sending do.
TEST(LanLinkMeasure, ResendsIntoAHeldBackPeersSilenceAreNotLoss) {
    struct Case {
        const char* what;
        std::uint64_t stall_ms;    // the measure's held-back silence
        std::uint64_t silence_ms;  // between the peer's datagrams
        int resends;               // sent in each silence
        bool counted;
    };
    const Case cases[] = {
        {"a frame lost, resent and answered at once", kLanLinkStallMs, 120, 1, true},
        {"a lossy link answered each keep-alive", kLanLinkStallMs, 500, 3, true},
        {"three keep-alives in a row lost", kLanLinkStallMs, 1999, 6, true},
        {"a peer held back two seconds", kLanLinkStallMs, 2000, 6, false},
        {"a peer held back four seconds", kLanLinkStallMs, 4000, 12, false},
        {"a console wire peer quiet for its heartbeat", 20000, 5000, 10, true},
        {"a console wire peer held back longer", 20000, 25000, 50, false},
    };
    for (const Case& c : cases) {
        LanLinkMeasure measure(c.stall_ms);
        std::uint64_t now = 50000;
        measure.heard(now);
        for (int round = 0; round < 16; ++round) {
            const double settled = measure.sample().resend_share;
            for (int i = 0; i < c.resends; ++i) measure.sent(true);
            // While the peer is silent its link reads worse.
            EXPECT_GT(measure.sample().resend_share, settled) << c.what;
            measure.heard(now += c.silence_ms);
        }
        if (c.counted) {
            EXPECT_GT(measure.sample().resend_share, 0.5) << c.what;
            EXPECT_LT(lan_link_status(measure.sample()), 0.25F) << c.what;
        } else {
            EXPECT_EQ(measure.sample().resend_share, 0.0) << c.what;
            EXPECT_EQ(lan_link_status(measure.sample()), 1.0F) << c.what;
        }
    }
}

// The resends of a lossy link before and after a hitch still count: only
// the ones that went into the silence itself are forgiven.
TEST(LanLinkMeasure, AHitchForgivesOnlyTheResendsOfItsOwnSilence) {
    LanLinkMeasure measure;
    std::uint64_t now = 10000;
    measure.heard(now);
    const auto lossy_second = [&] {
        for (int i = 0; i < 10; ++i) {
            measure.sent(i % 2 == 0);
            measure.heard(now += 100);
        }
    };
    for (int i = 0; i < 5; ++i) lossy_second();
    const double before = measure.sample().resend_share;
    EXPECT_GT(before, 0.4);
    for (int i = 0; i < 30; ++i) measure.sent(true);
    EXPECT_GT(measure.sample().resend_share, 0.8);
    measure.heard(now += 3500);
    EXPECT_DOUBLE_EQ(measure.sample().resend_share, before);
    lossy_second();
    EXPECT_GT(measure.sample().resend_share, 0.4);
    // A clock read earlier than the last datagram's is no silence.
    measure.sent(true);
    measure.heard(now - 5000);
    EXPECT_GT(measure.sample().resend_share, 0.4);
}

}  // namespace
}  // namespace tovik::lan
