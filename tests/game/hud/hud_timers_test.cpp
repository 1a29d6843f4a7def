/*
 * Drives the HUD's countdown timers, par-time lookup and mission time cues against a scripted host
 * in place of the game. The timer tests set the clock by hand, call an update and read back what
 * the host recorded: widget flags, colours, texts and posted expiries. The order of updates
 * matters, since a timer posts its expiry only if an earlier update saw it running. Offline the
 * timers follow the fields' own clock, while a bound host supplies the time in milliseconds.
 */
#include "hud_timers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "error_text.h"

namespace hud_timers_test {

using tovik::test::error_of;

// The last state written to one widget. The flag of value 2 is the one the tests read as visible.
struct Widget {
    std::uint16_t flags = 0;
    std::array<float, 4> colour{};
    std::string text;
};

// Two widgets (1 value, 2 description) and a scripted network clock.
struct Host final : tovik::HudTimerHost {
    // A handle other than 1 or 2 makes at() throw, so a write to an unassigned widget fails the
    // test instead of passing unnoticed.
    std::map<std::uint32_t, Widget> widgets{{1, {}}, {2, {}}};
    bool network = false;
    bool hosting = false;
    std::uint32_t network_ms = 0;
    std::int32_t par = 0;
    std::uint32_t total = 0;
    std::uint32_t complete = 0;
    std::vector<std::pair<int, int>> expired;
    std::vector<std::int32_t> cues;

    std::uint16_t widget_flags(std::uint32_t w) override { return widgets.at(w).flags; }
    void set_widget_flags(std::uint32_t w, std::uint16_t f) override { widgets.at(w).flags = f; }
    void set_widget_colour(std::uint32_t w, const std::array<float, 4>& c) override {
        widgets.at(w).colour = c;
    }
    void set_widget_text(std::uint32_t w, const std::string& t) override { widgets.at(w).text = t; }
    std::uint32_t widget_text_length(std::uint32_t w) override {
        return static_cast<std::uint32_t>(widgets.at(w).text.size());
    }
    bool is_network_host() override { return hosting; }
    void timer_expired(std::uint8_t kind, std::int32_t personal) override {
        expired.emplace_back(kind, personal);
    }
    bool bound() override { return network; }
    std::uint32_t network_time() override { return network_ms; }
    std::int32_t par_time(std::uint8_t mode) override {
        // The mode asked for has to agree with the host, 1 when bound and 0 otherwise, so a lookup
        // in the wrong mode cannot pass by getting the same par back.
        if (mode != (network ? 1 : 0)) throw std::runtime_error("mode");
        return par;
    }
    std::uint32_t objective_total() override { return total; }
    std::uint32_t objectives_complete() override { return complete; }
    void mission_cue(std::int32_t cue) override { cues.push_back(cue); }
};

TEST(HudTimers, ParTimeMatchesTheLevelNameCaseBlindUpToTheFirstNul) {
    // The third row repeats the second in another case with other numbers, so the expected 300 and
    // 240 also show that the first match wins. Mode 0 takes a row's first number and mode 1 its
    // second.
    const std::vector<tovik::AwardTableLevel> rows{
        {"TRAIN", 10, 11}, {"TestLvl", 300, 240}, {"testlvl", 1, 2}};
    struct Case {
        std::string name;
        std::uint8_t mode;
        std::int32_t par;
    };
    // The explicit length of 9 keeps the NUL and the x behind it in the string. Names one letter
    // shorter or longer than a row's find nothing and give 0.
    for (const Case& c : {Case{"TESTLVL", 0, 300}, Case{"testlvl", 1, 240},
                          Case{std::string("TESTLVL\0x", 9), 0, 300}, Case{"TESTLV", 0, 0},
                          Case{"TESTLVL2", 0, 0}, Case{"", 0, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tovik::par_time_for_level(rows, c.name, c.mode), c.par);
    }
    EXPECT_EQ(tovik::par_time_for_level({}, "TESTLVL", 0), 0);
    // The name agrees with the TRAIN row for five letters before the byte 0xC9, which raises an
    // error instead of counting as a mismatch with par 0.
    EXPECT_EQ(error_of([&] { tovik::par_time_for_level(rows, "TRAIN\xc9", 0); }),
              "HUD update: 00128e80 with a byte >= 0x80 indexes before the ctype table 0x499c71");
}

TEST(HudTimers, FloatToIntTruncatesSaturatesAndRefusesNan) {
    EXPECT_EQ(tovik::hud_float_to_int(-2.9f), -2);
    EXPECT_EQ(tovik::hud_float_to_int(3e9f), 2147483647);
    EXPECT_EQ(tovik::hud_float_to_int(-3e9f), -2147483647 - 1);
    EXPECT_EQ(error_of([] { tovik::hud_float_to_int(std::numeric_limits<float>::quiet_NaN()); }),
              "HUD update: cvt.w.s of a NaN (the ZH has none)");
}

// The global timer counts down in its widgets, expires once, blinks red for
// five seconds (hidden on even quarter-second counts) and then hides.
TEST(HudTimers, GlobalTimerCountsDownExpiresOnceAndBlinks) {
    Host host;
    tovik::HudUpdateFields fields;
    fields.global.value_widget = 1;
    fields.global.description_widget = 2;
    fields.clock = 10.0f;
    // A length goes in and the end time comes out: 10.0 + 75.5 = 85.5.
    EXPECT_EQ(fields.start_global_timer(75.5f, std::string("Defuse"), host, host), 85.5f);
    EXPECT_EQ(host.widgets[2].text, "Defuse");

    // This update before the end is what makes the timer count as having run; without it the one
    // at 85.5 would post no expiry.
    tovik::update_hud_timers(fields, host);
    EXPECT_EQ(host.widgets[1].text, "01:15.5");
    EXPECT_EQ(host.widgets[1].flags & 2, 2);
    EXPECT_EQ(host.widgets[2].flags & 2, 2);
    EXPECT_EQ(host.widgets[1].colour, (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}));

    fields.clock = 85.5f;  // expiry: the blink runs to 90.5
    tovik::update_hud_timers(fields, host);
    EXPECT_EQ(host.expired, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(fields.global.blink_until, 90.5f);
    // The count is the blink time left times four, truncated: 90.5 - 85.5 gives 20 here, and 90.5
    // - 85.6 gives 19.6, so 19, on the next update.
    EXPECT_FALSE(fields.global.shown);  // k = 20: even
    EXPECT_EQ(host.widgets[1].flags & 2, 0);

    fields.clock = 85.6f;  // k = 19: odd, red
    tovik::update_hud_timers(fields, host);
    EXPECT_TRUE(fields.global.shown);
    EXPECT_EQ(host.widgets[1].text, "00:00.0");
    EXPECT_EQ(host.widgets[1].colour, (std::array<float, 4>{1.0f, 0.3f, 0.3f, 1.0f}));

    fields.clock = 91.0f;  // past the blink: hidden for good, no second expiry
    tovik::update_hud_timers(fields, host);
    EXPECT_EQ(fields.global.blink_until, 0.0f);
    EXPECT_EQ(host.widgets[1].flags & 2, 0);
    EXPECT_EQ(host.expired.size(), 1u);
}

// A running personal timer owns the widgets; the global timer expires
// behind it only once the personal one stops blinking. A network client
// never posts the global expiry.
TEST(HudTimers, PersonalTimerHasPrecedenceAndClientsDoNotPostGlobalExpiry) {
    Host host;
    tovik::HudUpdateFields fields;
    fields.personal.value_widget = fields.global.value_widget = 1;
    fields.personal.description_widget = fields.global.description_widget = 2;
    // The personal timer is given an absolute end time, 5.0, while start_global_timer below takes
    // a length counted from the current clock.
    tovik::set_value_timer(fields.personal, 5.0f, std::nullopt, host);
    fields.start_global_timer(2.0f, std::nullopt, host, host);
    fields.clock = 1.0f;
    tovik::update_hud_timers(fields, host);
    EXPECT_EQ(host.widgets[1].text, "00:04.0");
    EXPECT_EQ(host.widgets[2].flags & 2, 0);  // an empty description stays hidden
    fields.clock = 3.0f;
    tovik::update_hud_timers(fields, host);
    EXPECT_TRUE(host.expired.empty());  // the global timer was not updated
    fields.clock = 5.0f;
    tovik::update_hud_timers(fields, host);
    EXPECT_EQ(host.expired, (std::vector<std::pair<int, int>>{{2, 1}}));
    // The personal blink ran from 5.0 to 10.0, so the global timer gets its first update only
    // here, already past its end.
    fields.clock = 11.0f;
    tovik::update_hud_timers(fields, host);
    EXPECT_EQ(host.expired, (std::vector<std::pair<int, int>>{{2, 1}}));  // never ran
    fields.clock = 12.0f;
    fields.start_global_timer(1.0f, std::nullopt, host, host);
    // The restarted timer ends at 13.0. Updating at 12.0 lets it be seen running, so the update at
    // 14.0 posts its expiry.
    tovik::update_hud_timers(fields, host);
    fields.clock = 14.0f;
    tovik::update_hud_timers(fields, host);
    EXPECT_EQ(host.expired, (std::vector<std::pair<int, int>>{{2, 1}, {1, 0}}));

    Host client;
    client.network = true;
    client.network_ms = 4000;
    tovik::HudUpdateFields net;
    EXPECT_EQ(net.start_global_timer(1.0f, std::nullopt, client, client), 5.0f);
    EXPECT_EQ(net.network_start, 4.0f);
    // This update at 4.0 s sees the timer running, so the silence at 6.0 s, past the end of 5.0,
    // comes from being a client and not from a timer that never ran.
    tovik::update_hud_timers(net, client);
    client.network_ms = 6000;
    tovik::update_hud_timers(net, client);
    EXPECT_TRUE(client.expired.empty());
}

TEST(HudTimers, MissionTimeCuesAtTheParTimeQuarters) {
    struct Case {
        bool network;
        std::uint32_t total, complete;
        std::vector<std::int32_t> cues;
    };
    // Offline, two of four objectives complete drop cue 3 and three drop cue 4 as well. A network
    // game also gets cue 2, which still comes with three complete.
    for (const Case& c : {Case{false, 4, 0, {3, 4}}, Case{false, 4, 2, {4}}, Case{false, 4, 3, {}},
                          Case{true, 4, 0, {2, 3, 4}}, Case{true, 4, 3, {2}}}) {
        SCOPED_TRACE(::testing::Message() << c.network << " " << c.complete);
        Host host;
        host.network = c.network;
        host.par = 100;
        host.total = c.total;
        host.complete = c.complete;
        tovik::HudCueClock clock;
        float last = 0.0f;
        for (int frame = 0; frame < 100; ++frame) {
            // The network clock advances one second per frame, the same step as the frame time
            // passed below.
            host.network_ms = 5000 + static_cast<std::uint32_t>(frame) * 1000;
            tovik::check_mission_time_cues(clock, last, 1.0f, host);
        }
        EXPECT_EQ(host.cues, c.cues);
        EXPECT_EQ(clock.clock, 100.0f);
        if (c.network) {
            EXPECT_EQ(clock.network_start, 5.0f);
            // The first frame sets the start at 5.0 and the hundredth reads 104.0, which leaves
            // 99.0. Offline the frame times are summed instead, so a hundred frames reach 100.0.
            EXPECT_EQ(last, 99.0f);
        } else {
            EXPECT_EQ(last, 100.0f);
        }
    }
    Host none;  // a par time of 0 crosses nothing
    tovik::HudCueClock clock;
    float last = 0.0f;
    for (int frame = 0; frame < 10; ++frame) tovik::check_mission_time_cues(clock, last, 1.0f, none);
    EXPECT_TRUE(none.cues.empty());
}

}  // namespace hud_timers_test

namespace hud_timers_test {

// The value widget's text at a few remaining times; a NaN never reaches
// the text (a NaN end never runs) but the conversion refuses it.
TEST(HudTimers, ValueTimerTextsAtTheEdgesOfItsRange) {
    struct Case {
        const char* name;
        float end;
        float before;  // an update here first (running), then one at `now`
        float now;
        std::optional<float> later;  // a third update
        const char* text;
        bool shown;
    };
    // Tenths are cut, not rounded, so 59.95 reads 00:59.9 and not 01:00.0. Minutes do not roll
    // over into hours, so 3600 s reads 60:00.0.
    const std::vector<Case> cases = {
        {"expiring this frame: the blink's dark half", 10.0f, 5.0f, 10.0f, std::nullopt, "", false},
        {"just expired, blinking red", 10.0f, 5.0f, 10.0f, 10.1f, "00:00.0", true},
        {"59.95 s left", 59.95f, 0.0f, 0.0f, std::nullopt, "00:59.9", true},
        {"an hour left", 3600.0f, 0.0f, 0.0f, std::nullopt, "60:00.0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        tovik::HudValueTimer timer;
        timer.value_widget = 1;
        timer.description_widget = 2;
        tovik::set_value_timer(timer, c.end, std::nullopt, host);
        tovik::update_value_timer(timer, c.before, host);
        // Dropping the first update's text means an empty result shows that the expiring frame,
        // hidden by the blink, wrote none.
        host.widgets[1].text.clear();
        tovik::update_value_timer(timer, c.now, host);
        // At 10.1 the blink, which runs to 15.0, has 4.9 s left; 19.6 truncates to the odd 19, so
        // the text shows again.
        if (c.later) tovik::update_value_timer(timer, *c.later, host);
        EXPECT_EQ(host.widgets[1].text, c.text);
        EXPECT_EQ(timer.shown, c.shown);
    }
    EXPECT_EQ(error_of([] { tovik::hud_float_to_int(std::numeric_limits<float>::quiet_NaN()); }),
              "HUD update: cvt.w.s of a NaN (the ZH has none)");
}

}  // namespace hud_timers_test
