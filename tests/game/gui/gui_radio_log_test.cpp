/*
 * Tests the radio log screen, whose list follows the host's quip records and whose chosen row
 * replays a voice with its subtitle. The fixture keeps the records in a vector that the host
 * callbacks read by index and mark as replayed. Tests change that vector, run an update to carry
 * it into the list, then select and confirm a row and compare the recorded sound calls, row flags
 * and subtitle state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "recording_gui_host.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::gui_bytes;
using tovik::test::node;
using tovik::test::NodeSpec;
using tovik::test::RecordingGuiHost;

using Strings = std::vector<std::string>;

// The screen finds these children by name and type together; a plain GuiWidget with the right name
// is not bound.
NodeSpec radio_log_file() {
    NodeSpec root = node("GuiWidget", "radiolog");
    root.children = {
        node("GuiTextListWidget", "radio_log_list"), node("GuiWidget", "select_config_select"),
        node("GuiScrollBarWidget", "vscroll"), node("GuiSubTitleDisplay", "sub_titles")};
    return root;
}

// The radio log page over a HUD whose quip records the test keeps.
struct RadioLogTest : ::testing::Test {
    // Declared before the runtime, which is built on it: members are destroyed in reverse order,
    // so the host outlives the runtime.
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    // A record holds the caption key, the quip name and the replayed flag, which becomes the flag
    // of the list row.
    std::vector<QuipRecord> quips;
    // False makes the quip count -1, which stands for no HUD and differs from a count of 0.
    bool hud = true;
    Widget* log = nullptr;

    void SetUp() override {
        runtime.native_screens = true;
        runtime.in_game = true;
        // Q_EMPTY is a known string with no text, whereas Q_A has no entry at all.
        host.strings = {
            {"PDA_A", "Alpha"}, {"PDA_B", "Bravo"}, {"Q_B", "Go north"}, {"Q_EMPTY", ""}};
        host.on_font_handle = [](const std::string&) { return 13; };
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{10}; };
        host.on_text_width = [](std::int32_t, const std::string&, std::int32_t count) {
            return 8 * count;
        };
        host.on_pda_quip_count = [this] {
            return hud ? static_cast<std::int32_t>(quips.size()) : -1;
        };
        // Uses at(), so an index outside the records throws instead of reading a stray one.
        host.on_pda_quip_record = [this](std::int32_t i) {
            return quips.at(static_cast<std::size_t>(i));
        };
        host.on_pda_quip_replayed = [this](std::int32_t i) {
            quips.at(static_cast<std::size_t>(i)).replayed = 1;
        };
        // Does nothing itself; the host still records the call, and sounds() reads it from there.
        host.on_radio_log_sound = [](std::int32_t, std::int32_t, const std::string&, std::int32_t) {
        };
        quips = {{"PDA_A", "Q_A", 1}, {"PDA_B", "Q_B", 0}};
        host.files["RADIOLOG"] = host.files["RADIOLOG.GUI"] = gui_bytes(radio_log_file());
        log = runtime.load_screen("GuiRadioLog", std::string("RADIOLOG"));
        ASSERT_NE(log, nullptr);
        runtime.activate_screen(log, 0);
    }
    // This and the accessors built on it need a live log screen with its list bound, so they are
    // of no use after the log is destroyed.
    Widget& list() { return *log->data.radio_log->list; }
    GuiTextListWidgetData& rows() { return *list().data.text_list; }
    // Joins text and flag, so a replayed "Alpha" reads "Alpha/1" and one comparison covers both.
    Strings row_texts() {
        Strings out;
        for (const GuiListRow& row : rows().entries)
            out.push_back(row.text + "/" + std::to_string(row.flag));
        return out;
    }
    GuiSubTitleDisplayData& subtitles() { return *log->data.radio_log->subtitles->data.subtitles; }
    Strings sounds() const { return host.calls_of("radio_log_sound"); }
    // Selects the row (which stops the voice) and confirms it; only the
    // confirmation's host calls are kept.
    void choose(std::uint32_t row) {
        runtime.list_select(list(), 0, row);
        host.calls.clear();
        GuiInputEvent cross;
        cross.code = kPadCross;
        runtime.input_by_type(list(), cross);
    }
};

TEST_F(RadioLogTest, ActivationStylesTheListAndBindsTheSubtitles) {
    GuiRadioLogData& data = *log->data.radio_log;
    ASSERT_NE(data.list, nullptr);
    EXPECT_EQ(data.list->name, "radio_log_list");
    EXPECT_EQ(rows().wrap, 1);
    EXPECT_EQ(rows().colour_2, (Colour{0.37647060f, 0.49411765f, 0.51764710f, 1.0f}));
    ASSERT_NE(rows().scroll_bar, nullptr);
    EXPECT_EQ(rows().scroll_bar->name, "vscroll");
    ASSERT_NE(rows().cursor, nullptr);
    EXPECT_EQ(rows().cursor->name, "select_config_select");
    EXPECT_FALSE(rows().cursor->has(kWidgetFocusable));
    ASSERT_NE(data.subtitles, nullptr);
    EXPECT_EQ(data.subtitles->name, "sub_titles");
}

TEST_F(RadioLogTest, AScreenWithoutItsWidgetsSkipsThem) {
    NodeSpec bare = node("GuiWidget", "radiolog");
    // The names are right but both types are plain GuiWidget, so the two lookups must leave null
    // pointers.
    bare.children = {node("GuiWidget", "radio_log_list"), node("GuiWidget", "sub_titles")};
    host.files["BARELOG"] = host.files["BARELOG.GUI"] = gui_bytes(bare);
    // The screen from SetUp is removed before the bare one is loaded. From here on log and the
    // accessors that use it must not be touched.
    runtime.release_screen(log);
    runtime.destroy_widget(log);
    runtime.destroy_roots();
    Widget* other = runtime.load_screen("GuiRadioLog", std::string("BARELOG"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->data.radio_log->list, nullptr);
    EXPECT_EQ(other->data.radio_log->subtitles, nullptr);
    runtime.activate_screen(other, 0);
    runtime.update(0.1f);
    // With no list to confirm on, the message is sent by hand. Its last argument is the row: 1
    // picks the second record, so Q_B still plays without list or subtitles.
    EXPECT_TRUE(runtime.send_message(nullptr, other, kMsgCellChosen, 0, 1));
    EXPECT_EQ(host.calls_of("radio_log_sound").back(), "radio_log_sound(2, 4, \"Q_B\", 1000)");
}

TEST_F(RadioLogTest, TheListFollowsTheHudAndKeepsItsRow) {
    runtime.update(0.1f);
    EXPECT_EQ(row_texts(), (Strings{"Alpha/1", "Bravo/0"}));  // replayed rows in colour 2
    runtime.list_select(list(), 0, 1);
    // The caption key has no string, so the row shows the key itself.
    quips.push_back({"PDA_NO_STRING", "Q_C", 0});
    runtime.update(0.1f);
    EXPECT_EQ(row_texts(), (Strings{"Alpha/1", "Bravo/0", "PDA_NO_STRING/0"}));
    // The list grew from two rows to three, and the selection on row 1 survived the refill.
    EXPECT_EQ(rows().selected_row, 1u);
    EXPECT_TRUE(rows().cursor->has(kWidgetShown));

    // Without a HUD the list stays as it is.
    hud = false;
    runtime.update(0.1f);
    EXPECT_EQ(row_texts(), (Strings{"Alpha/1", "Bravo/0", "PDA_NO_STRING/0"}));
}

TEST_F(RadioLogTest, ChoosingARowReplaysItsQuipFromTheStart) {
    runtime.update(0.1f);
    choose(1);
    // Nothing has played yet, so the stop carries -1 and an empty name; the second call starts
    // Q_B.
    EXPECT_EQ(sounds(),
              (Strings{"radio_log_sound(0, -1, \"\", 0)", "radio_log_sound(2, 4, \"Q_B\", 1000)"}));
    EXPECT_EQ(host.calls_of("pda_quip_replayed"), Strings{"pda_quip_replayed(1)"});
    // Row 1 turns from 0 to 1 with no update in between, so the choice itself refreshes the list.
    EXPECT_EQ(row_texts(), (Strings{"Alpha/1", "Bravo/1"}));
    EXPECT_EQ(subtitles().text, std::optional<std::string>("Go north"));
    EXPECT_EQ(subtitles().line_times, std::vector<float>{0.4f});
    runtime.update(1.0f);
    EXPECT_EQ(subtitles().clock, 1.0f);

    choose(1);
    // The stop now names the voice and quip of the first choice, and the subtitle clock goes from
    // 1.0 back to 0.
    EXPECT_EQ(sounds(), (Strings{"radio_log_sound(0, 4, \"Q_B\", 0)",
                                 "radio_log_sound(2, 4, \"Q_B\", 1000)"}));
    EXPECT_EQ(subtitles().clock, 0.0f);

    // Moving the selection stops the voice and clears the subtitle.
    host.calls.clear();
    GuiInputEvent up;
    up.code = kPadUp;
    runtime.input_by_type(list(), up);
    // Moving up from row 1 sends only the stop; selecting a row does not start its quip.
    EXPECT_EQ(sounds(), Strings{"radio_log_sound(0, 4, \"Q_B\", 0)"});
    EXPECT_FALSE(subtitles().text);

    // Going to sleep stops it as well.
    host.calls.clear();
    runtime.destroy_widget(log);
    // The voice was already stopped by the move, yet the same stop is sent again on destruction.
    EXPECT_EQ(sounds(), Strings{"radio_log_sound(0, 4, \"Q_B\", 0)"});
}

TEST_F(RadioLogTest, QuipsWithoutTextOrHudAndOverlongNames) {
    quips.push_back({"PDA_E", "Q_EMPTY", 0});
    runtime.update(0.1f);
    choose(2);
    EXPECT_FALSE(subtitles().text);  // an empty text shows nothing ...
    EXPECT_EQ(sounds().back(), "radio_log_sound(2, 4, \"Q_EMPTY\", 1000)");  // ... but plays

    hud = false;
    choose(0);
    // The records still exist, but without a HUD the quip name is not looked up and goes out
    // empty, while the old rows stay.
    EXPECT_EQ(sounds().back(), "radio_log_sound(2, 4, \"\", 1000)");
    EXPECT_EQ(row_texts().front(), "Alpha/1");

    hud = true;
    host.strings["QUIP_NAME_IS_LONG"] = "Long";
    quips.push_back({"PDA_L", "QUIP_NAME_IS_LONG", 0});
    runtime.update(0.1f);
    // The name has 17 characters and the limit is 15. Row 3 is the fourth record, after the two
    // from SetUp and the one with the empty text.
    EXPECT_EQ(error_of([&] { choose(3); }),
              "gui runtime: unhosted a radio log quip name of 16 or more characters "
              "('QUIP_NAME_IS_LONG') (001ca0c4)");
    EXPECT_EQ(subtitles().text, std::optional<std::string>("Long"));  // started first
}

TEST_F(RadioLogTest, OtherMessagesKeepTheDefaultHandling) {
    // Set by hand, so that the sleep query has a flag to clear.
    log->flags |= kWidgetAwake;
    EXPECT_TRUE(runtime.dispatch_message(*log, nullptr, kMsgSleepQuery, 0, 0));
    EXPECT_FALSE(log->has(kWidgetAwake));
    // A confirm sent to the log screen itself is not handled; in the other tests the confirm press
    // goes to the list.
    EXPECT_FALSE(runtime.dispatch_message(*log, nullptr, kMsgConfirm, 0, 0));
}

}  // namespace
}  // namespace tovik::gui
