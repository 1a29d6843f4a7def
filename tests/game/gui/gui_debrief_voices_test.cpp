/*
 * Covers three parts of the debrief code: the voice queue, the statistic arithmetic and the quit
 * popups. Queue tests add voices to a screen's end-game data, advance it in ticks, and compare the
 * stop and start sounds that reach the host. The arithmetic test fixes how 32-bit results wrap and
 * truncate. Popup tests compare the title, text, receiving widget and id passed to the host for
 * network and debrief quits.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_debrief.h"
#include "gui_runtime.h"
#include "recording_gui_host.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::RecordingGuiHost;

using Strings = std::vector<std::string>;

// An awards screen's voice queue over a sound system whose playing voices
// the test names.
struct DebriefVoiceQueueTest : ::testing::Test {
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    // The host's is_quip_playing answers from this set, so a test ends a voice by leaving its name
    // out.
    std::set<std::string> playing;
    Widget* screen = nullptr;

    void SetUp() override {
        host.on_is_quip_playing = [this](const std::string& quip) {
            return playing.count(quip) != 0;
        };
        host.on_radio_log_sound = [](std::int32_t, std::int32_t, const std::string&, std::int32_t) {
        };
        screen = &widget_factory_by_id(runtime, 38);
    }
    GuiEndGameData& queue() { return *screen->data.end_game; }
    // The sounds one step starts and stops.
    Strings step(float ticks) {
        // Clearing first means the returned sounds belong to this step alone.
        host.calls.clear();
        runtime.step_debrief_voices(*screen, ticks);
        return host.calls_of("radio_log_sound");
    }
};

TEST_F(DebriefVoiceQueueTest, EachVoicePlaysOnlyAfterThePreviousEndedAndItsDelayRanOut) {
    runtime.queue_debrief_voice(*screen, "21_13_1", 1.0f);
    runtime.queue_debrief_voice(*screen, "21_2_1", 0.0f);
    runtime.queue_debrief_voice(*screen, "21_5_5", 1.0f);
    // Delays are given in seconds and stored in ticks at 30 a second, so 1.0 becomes 30.
    EXPECT_EQ(queue().voices[0].delay, 30);
    EXPECT_EQ(queue().voices[1].delay, 0);

    struct Step {
        float ticks;
        std::set<std::string> playing;
        Strings sounds;
    };
    // An entry's delay is the pause after its own voice. "21_13_1" starts with 30 ticks to run;
    // the step of 45 does not count because it is still playing, then 20 leaves 10 and 10 leaves
    // 0. Only the next 0.5 takes it below zero, which stops the old voice and starts "21_2_1".
    const Step steps[] = {
        {0.0f, {}, {}},  // the first entry waits for a positive step
        {1.0f, {}, {"radio_log_sound(0, -1, \"\", 0)", "radio_log_sound(2, 4, \"21_13_1\", 0)"}},
        {45.0f, {"21_13_1"}, {}},  // still speaking: the countdown does not run
        {20.0f, {}, {}},           // 10 ticks of the delay left
        {10.0f, {}, {}},           // exactly run out is not yet past
        {0.5f,
         {},
         {"radio_log_sound(0, 4, \"21_13_1\", 0)", "radio_log_sound(2, 4, \"21_2_1\", 0)"}},
        {0.5f, {"21_2_1"}, {}},  // no delay, but the name is still being said
        {0.5f,
         {"21_13_1"},  // only the previous voice counts
         {"radio_log_sound(0, 4, \"21_2_1\", 0)", "radio_log_sound(2, 4, \"21_5_5\", 0)"}},
        {100.0f, {}, {}},  // the queue is done
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        playing = steps[i].playing;
        EXPECT_EQ(step(steps[i].ticks), steps[i].sounds) << "step " << i;
    }
    // next_voice equals the number of queued voices once the queue is done, while voice_name still
    // holds the last one played.
    EXPECT_EQ(queue().next_voice, 3);
    EXPECT_EQ(queue().voice_name, "21_5_5");
}

// A silent entry still stops the earlier sound and takes up its delay, but starts no voice of its
// own.
TEST_F(DebriefVoiceQueueTest, ASilentEntryWaitsItsDelayWithoutPlayingOrAskingAboutIt) {
    runtime.queue_debrief_voice(*screen, "21_13_2", 1.0f);
    queue().voices.back().silent = 1;
    runtime.queue_debrief_voice(*screen, "21_10_1", 1.0f);
    EXPECT_EQ(step(2.0f), Strings{"radio_log_sound(0, -1, \"\", 0)"});
    playing = {"21_13_2"};  // never asked: the entry played nothing
    // The step of 2 that took up the entry does not count against its 30 ticks. This step brings
    // the delay to exactly 0, so the next voice waits for one more.
    EXPECT_EQ(step(30.0f), Strings{});
    host.calls.clear();
    EXPECT_EQ(step(1.0f), (Strings{"radio_log_sound(0, -1, \"\", 0)",
                                   "radio_log_sound(2, 4, \"21_10_1\", 0)"}));
    EXPECT_TRUE(host.calls_of("is_quip_playing").empty());
}

// Comparisons with NaN are false, so the start has to be conditional on ticks being greater than
// zero; an early return on ticks <= 0 would let NaN through.
TEST_F(DebriefVoiceQueueTest, ANaNStepNeverStartsAVoice) {
    runtime.queue_debrief_voice(*screen, "21_6_1", 1.0f);
    EXPECT_EQ(step(std::numeric_limits<float>::quiet_NaN()), Strings{});
    EXPECT_EQ(queue().next_voice, 0);
}

// There are two limits: 7 characters when a voice is queued and 15 when it is played.
TEST_F(DebriefVoiceQueueTest, VoiceNamesTooLongToQueueOrToPlayAreRefused) {
    EXPECT_EQ(error_of([&] { runtime.queue_debrief_voice(*screen, "21_13_10", 1.0f); }),
              "gui runtime: unhosted a debrief voice name of 8 or more characters ('21_13_10') "
              "(00460adc)");
    // The refused name leaves no entry behind, so the queue is as it was before the call.
    EXPECT_TRUE(queue().voices.empty());
    runtime.queue_debrief_voice(*screen, "1234567", 0.0f);  // seven characters are fine
    // Pushed straight into the vector to get past the shorter limit at queueing and reach the one
    // at playing.
    queue().voices.push_back({"0123456789abcdef", 0, 0});
    // This step starts "1234567". Its delay is 0, so the following step moves on to the
    // 16-character name and fails.
    step(1.0f);
    EXPECT_EQ(error_of([&] { step(1.0f); }),
              "gui runtime: unhosted a debrief voice name of 16 or more characters "
              "('0123456789abcdef') (001ca0c4)");
}

TEST(DebriefArithmetic, StatisticPercentagesWrapAsThirtyTwoBitWords) {
    struct Case {
        std::int32_t statistic;
        std::int32_t divisor;
        std::int32_t expected;
    };
    // The statistic is multiplied by 100 before the division, and that product wraps: 21474837 ×
    // 100 = 2147483700, less 2^32 is -2147483596. One lower, 2147483600 still fits, so dividing it
    // by -1 only changes the sign.
    const Case cases[] = {
        {7, 9, 77},
        {-7, 9, -77},  // truncates toward zero
        {7, -9, -77},
        {21474837, 1, -2147483596},  // the product wraps past INT_MAX
        {INT_MIN, 1, 0},             // INT_MIN × 100 wraps to 0
        {-21474837, 1, 2147483596},
        {21474836, -1, -2147483600},
        {1, 3, 33},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statistic_percent(c.statistic, c.divisor), c.expected)
            << c.statistic << " / " << c.divisor;
    // The true quotient, 2^31, does not fit in 32 bits, and in C++ the plain division is
    // undefined, so the helper has to produce the wrapped INT_MIN itself.
    EXPECT_EQ(wrapping_quotient(INT_MIN, -1), INT_MIN);
    EXPECT_EQ(wrapping_quotient(INT_MAX, -1), -INT_MAX);
    // The product is 2^32, whose low 32 bits are all zero.
    EXPECT_EQ(wrapping_product(0x10000, 0x10000), 0);
}

// The quit popups go to the host (the runtime does not show its own).
struct QuitPopupTest : ::testing::Test {
    RecordingGuiHost host;
    GuiRuntime runtime{host};

    // "UNKNOWN" is left out of the strings on purpose, so the cases can tell a key with a text
    // from one without.
    void SetUp() override {
        host.strings = {{"QuitTitle", "Quit"},
                        {"NET_LOST", "Connection lost"},
                        {"HOST_LEFTGAME", "The host left"}};
        host.on_host_popup_open = [](std::int32_t, const std::optional<std::string>&,
                                     const std::optional<std::string>&, Widget*,
                                     std::int32_t) { return 5; };
    }
};

TEST_F(QuitPopupTest, TitlesAndTextsComeFromTheKeyOrTheMessage) {
    struct Case {
        bool network;
        std::uint8_t kind;
        std::string key;
        std::optional<std::string> message;
        Strings popups;
    };
    // If the key has a text and there is a message, the key's text becomes the title above the
    // message. With no message, or an empty one, it moves to the body under "Quit"; an unknown key
    // leaves "Quit" as the title. On the network path kind 1 passes 1640 and kinds 0 and 3 pass
    // 1639. On the debrief path kind 2 ignores both inputs and reports that the host left, while
    // kinds 0 and 3 open nothing.
    const Case cases[] = {
        {true,
         1,
         "NET_LOST",
         std::nullopt,
         {"host_popup_open(2, \"Quit\", \"Connection lost\", <canvas>, 1640)"}},
        {true,
         0,
         "NET_LOST",
         std::string(""),
         {"host_popup_open(2, \"Quit\", \"Connection lost\", <canvas>, 1639)"}},
        {true,
         3,
         "NET_LOST",
         std::string("Peer 2 timed out"),
         {"host_popup_open(2, \"Connection lost\", \"Peer 2 timed out\", <canvas>, 1639)"}},
        {true,
         1,
         "UNKNOWN",
         std::string("Peer 2 timed out"),
         {"host_popup_open(2, \"Quit\", \"Peer 2 timed out\", <canvas>, 1640)"}},
        {true, 1, "UNKNOWN", std::nullopt, {"host_popup_open(2, \"Quit\", none, <canvas>, 1640)"}},
        {false,
         1,
         "NET_LOST",
         std::nullopt,
         {"host_popup_open(2, \"Quit\", \"Connection lost\", null, 0)"}},
        {false,
         1,
         "NET_LOST",
         std::string("Bye"),
         {"host_popup_open(2, \"Connection lost\", \"Bye\", null, 0)"}},
        {false,
         2,
         "NET_LOST",
         std::string("Bye"),
         {"host_popup_open(2, \"Quit\", \"The host left\", null, 0)"}},
        {false, 0, "NET_LOST", std::string("Bye"), {}},
        {false, 3, "NET_LOST", std::nullopt, {}},
    };
    // The network popup is refused unless the runtime is in game, so this must be set before the
    // first case.
    runtime.in_game = true;
    for (const Case& c : cases) {
        host.calls.clear();
        if (c.network)
            runtime.network_quit_popup(c.kind, c.key, c.message);
        else
            runtime.debrief_quit_popup(c.kind, c.key, c.message);
        EXPECT_EQ(host.calls_of("host_popup_open"), c.popups) << c.key << " " << int{c.kind};
    }
}

// in_game is left as constructed here, and the error comes before anything is opened on the host.
TEST_F(QuitPopupTest, TheNetworkQuitPopupNeedsTheInGameCanvas) {
    EXPECT_EQ(error_of([&] { runtime.network_quit_popup(1, "NET_LOST", std::nullopt); }),
              "network quit popup requires GuiGameCanvas");
    EXPECT_TRUE(host.calls_of("host_popup_open").empty());
}

}  // namespace
}  // namespace tovik::gui
