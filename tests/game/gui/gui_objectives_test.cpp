/*
 * Tests the objectives screen of the pause menu and the debrief version shown after a mission. The
 * fixture serves a small widget tree as the OBJECTIV resource and lets host callbacks answer from
 * its own members, so a test sets records, par time or clock, opens the screen and reads the named
 * widgets. Later changes to those members show up only after an update or an explicit refill. The
 * debrief fixture adds profile, statistics and voice answers on top, and its tests follow the
 * queue of voices through timed updates.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_objectives.h"
#include "pause_screen_fixture.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::node;
using tovik::test::NodeSpec;
using tovik::test::tree;

NodeSpec at(NodeSpec spec, float y, float height) {
    spec.rect[1] = y;
    spec.rect[3] = height;
    return spec;
}

// The numbers of the failed list and its label matter below: the list is at y 200 with height 40,
// and the label at 180 is 20 below that. Without the complete group the two tab buttons are
// missing as well.
std::vector<NodeSpec> objectives_screen(bool with_complete_group = true) {
    std::vector<NodeSpec> screen{
        tree("GuiWidget", "current_parameters_grp",
             {at(node("GuiTextListWidget", "objective_list0"), 20, 100),
              node("GuiTextListWidget", "objective_list1"),
              node("GuiWidget", "select_config_select"), node("GuiTextWidget", "value_par"),
              node("GuiTextWidget", "label_par"), node("GuiTextWidget", "value_time"),
              node("GuiTextWidget", "label_time"), node("GuiTextWidget", "value_completed"),
              node("GuiTextWidget", "label_objectives_missed")}),
    };
    if (with_complete_group) {
        screen.push_back(tree("GuiWidget", "complete_failed_grp",
                              {node("GuiTextListWidget", "objective_list2"),
                               at(node("GuiTextListWidget", "objective_list3"), 200, 40),
                               at(node("GuiTextWidget", "label_failed_obj"), 180, 16)}));
        screen.push_back(node("GuiButtonWidget", "01"));
        screen.push_back(node("GuiButtonWidget", "02"));
    }
    return screen;
}

ObjectiveRecord objective(std::int32_t id, const std::string& text) {
    ObjectiveRecord record;
    record.id = id;
    record.text_key = text;
    return record;
}

// The host callbacks read these members at each call, so a test can change them while a screen is
// open. The key of records is the kind the runtime asks for, and kinds 0 to 3 fill objective_list0
// to objective_list3.
struct ObjectivesTest : tovik::test::PauseScreenTest {
    std::map<std::int32_t, std::vector<ObjectiveRecord>> records;
    std::int32_t par = 90;
    float clock = 75.9f;
    std::vector<std::string> sent;  // messages from the screen to its tab buttons

    void SetUp() override {
        // The base set-up runs first because the lines after it use and override what it prepares.
        PauseScreenTest::SetUp();
        runtime.in_game = true;
        runtime.hud_present = 1;
        serve("OBJECTIV", objectives_screen());
        host.strings = {{"ParSolo", "PAR TIME"}, {"ParTeam", "TEAM PAR"}};
        host.on_font_handle = [](const std::string& font) { return font == "callout" ? 13 : 0; };
        host.on_has_objective_manager = [] { return true; };
        host.on_objective_records = [this](std::int32_t kind, std::int32_t count, std::uint8_t) {
            std::vector<ObjectiveRecord> out = records[kind];
            // Honours the requested limit, so the runtime never receives more records than it
            // asked for.
            if (out.size() > static_cast<std::size_t>(count)) out.resize(count);
            return out;
        };
        host.on_objective_total = [] { return 5; };
        host.on_objective_select = [](std::int32_t) {};
        host.on_mission_par_time = [this] { return par; };
        host.on_mission_clock = [this] { return clock; };
        host.on_play_widget_sound = [](auto...) { return true; };
        runtime.message_observer = [this](Widget* sender, Widget* receiver, std::uint16_t id,
                                          std::int32_t p1) {
            // Keeps only what the screen itself sends to its two tab buttons. The receiver and
            // sender may be null, so both are tested before their names are read.
            if (receiver && (receiver->name == "01" || receiver->name == "02") && sender &&
                sender->name == "OBJECTIV")
                sent.push_back(receiver->name + " " + std::to_string(id) + " " +
                               std::to_string(p1));
        };
    }
    Widget& open(const std::string& class_name = "GuiObjectives") {
        Widget* screen = runtime.load_screen(class_name, std::string("OBJECTIV"));
        EXPECT_NE(screen, nullptr);
        runtime.activate_screen(screen, 0);
        return *screen;
    }
    std::vector<std::string> rows(const std::string& list) const {
        std::vector<std::string> out;
        for (const GuiListRow& row : named(list)->data.text_list->entries)
            out.push_back(row.text + "=" + std::to_string(row.value));
        return out;
    }
    GuiStartMenuData& data(Widget& screen) { return *screen.data.start_menu; }
};

TEST(MissionTime, MinutesAndSecondsOfTwoDigitsAtLeast) {
    // Minutes are not carried into hours, so 6000 seconds read 100:00.
    const std::vector<std::pair<std::int32_t, std::string>> cases = {
        {0, "00:00"}, {75, "01:15"}, {3599, "59:59"}, {6000, "100:00"}, {59, "00:59"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(format_mission_time(seconds), text);
}

TEST_F(ObjectivesTest, ParTimeAndLiveClock) {
    const std::vector<std::pair<std::int32_t, std::string>> cases = {
        {-1, "--:--"}, {0, "00:00"}, {3599, "59:59"}, {6000, "100:00"}};
    for (const auto& [seconds, text] : cases) {
        par = seconds;
        open();
        EXPECT_EQ(named("value_par")->text, text) << seconds;
        // The screen is removed before the next case opens its own, so that named finds the new
        // widgets and not those of the last case.
        runtime.destroy_widget(runtime.canvas.children.back());
        runtime.destroy_roots();
    }
    Widget& screen = open();
    // The fraction is cut off, not rounded: 75.9 seconds show as 01:15. The same holds for 3600.2
    // further down.
    EXPECT_EQ(named("value_time")->text, "01:15");
    EXPECT_EQ(named("label_par")->text, "PAR TIME");
    EXPECT_EQ(named("label_par")->text_option_a, 1);
    clock = 3600.2f;
    runtime.update_by_type(screen, 1.0f);
    EXPECT_EQ(named("value_time")->text, "60:00");
    // NaN has no whole number of seconds to show, so the update must end in an error and not in
    // some arbitrary time.
    clock = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(error_of([&] { runtime.update_by_type(screen, 1.0f); }).empty());
}

TEST_F(ObjectivesTest, ListsAreRefilledEachUpdateWithTheSelectionKeptById) {
    // The third record has an empty text and gets no row, so two rows are expected from three
    // records.
    records[0] = {objective(11, "Reach the roof"), objective(12, "Find Kessler"),
                  objective(13, "")};
    records[1] = {objective(21, "Stay unseen")};
    records[2] = {objective(31, "Disarm the bomb"), objective(32, "Save the pilot")};
    records[3] = {};
    Widget& screen = open();
    EXPECT_EQ(rows("objective_list0"),
              (std::vector<std::string>{"Reach the roof=11", "Find Kessler=12"}));
    EXPECT_EQ(rows("objective_list1"), std::vector<std::string>{"Stay unseen=21"});
    EXPECT_EQ(rows("objective_list2"),
              (std::vector<std::string>{"Disarm the bomb=31", "Save the pilot=32"}));
    // Two completed records were handed out, and the 5 is the host's total.
    EXPECT_EQ(named("value_completed")->text, "2 / 5");
    const GuiTextListWidgetData& open_list = *named("objective_list0")->data.text_list;
    EXPECT_EQ(open_list.row_height, 17);  // the callout font's 16 + 4 - 3
    // The list is 100 high, and 100 / 17 leaves five whole rows.
    EXPECT_EQ(open_list.visible_rows, 5u);
    EXPECT_EQ(open_list.colour, (Colour{0.37647060f, 0.49411765f, 0.51764710f, 1.0f}));
    EXPECT_EQ(named("objective_list2")->data.text_list->colour, (Colour{0.8f, 0.8f, 0.8f, 1.0f}));
    EXPECT_EQ(open_list.cursor, named("select_config_select"));

    // The second row is selected; a refill with the rows swapped keeps it.
    runtime.list_select(*named("objective_list0"), 0, 1);
    EXPECT_EQ(data(screen).selected_objective, 12);
    records[0] = {objective(12, "Find Kessler"), objective(11, "Reach the roof")};
    runtime.update_by_type(screen, 1.0f);
    EXPECT_EQ(open_list.selected_row, 0u);
    EXPECT_EQ(data(screen).selected_objective, 12);
    // Kept across further refills while it sits in the first row.
    records[0] = {objective(11, "Reach the roof"), objective(12, "Find Kessler")};
    runtime.update_by_type(screen, 1.0f);
    runtime.update_by_type(screen, 1.0f);
    EXPECT_EQ(open_list.selected_row, 1u);
    records[0] = {objective(12, "Find Kessler"), objective(11, "Reach the roof")};
    runtime.update_by_type(screen, 1.0f);
    records[0] = {objective(11, "Reach the roof"), objective(12, "Find Kessler")};
    runtime.update_by_type(screen, 1.0f);
    EXPECT_EQ(open_list.selected_row, 1u);
    // Gone from the list: the selection stays as the list has it.
    records[0] = {objective(14, "Escape"), objective(11, "Reach the roof")};
    runtime.update_by_type(screen, 1.0f);
    EXPECT_EQ(open_list.selected_row, 0u);

    // The completed list asks for every type unless told otherwise.
    host.calls.clear();
    data(screen).completed_all_types = 0;
    // The request (2, 20, 1) is separate from the four that follow with a limit of 32, and it
    // keeps its 1. With the flag off, the completed list's own request, the fourth logged, has 0
    // there.
    runtime.fill_objective_lists(screen);
    EXPECT_EQ(
        host.calls_of("objective_records"),
        (std::vector<std::string>{"objective_records(2, 20, 1)", "objective_records(0, 32, 0)",
                                  "objective_records(1, 32, 0)", "objective_records(2, 32, 0)",
                                  "objective_records(3, 32, 0)"}));
    // Without an objective manager nothing is asked.
    host.on_has_objective_manager = [] { return false; };
    host.calls.clear();
    runtime.fill_objective_lists(screen);
    EXPECT_TRUE(host.calls_of("objective_records").empty());
}

TEST_F(ObjectivesTest, TheFailedListGrowsWithItsLabel) {
    Widget& screen = open();
    Widget* list = named("objective_list3");
    Widget* label = named("label_failed_obj");
    EXPECT_EQ(data(screen).failed_list_y, 200);
    EXPECT_EQ(data(screen).failed_list_height, 40);
    EXPECT_EQ(data(screen).failed_label_offset, -20);
    struct Case {
        std::size_t count;
        float y;
        float height;
    };
    // Rows of 17 units: two fit the laid-out 40.
    const Case cases[] = {{5, 245, 85}, {1, 200, 40}, {3, 211, 51}, {0, 200, 40}};
    // The lower edge stays put while the list grows upwards. Five rows need 5 x 17 = 85, which is
    // 45 more than 40, so y becomes 200 + 45 = 245, and 245 - 85 is the same 160 as 200 - 40.
    // Three rows need 51 and move it by 11. The small counts come after larger ones to show that
    // the list shrinks back to its first place, with the label always 20 below y.
    for (const Case& c : cases) {
        records[3].clear();
        for (std::size_t i = 0; i < c.count; ++i)
            records[3].push_back(objective(static_cast<std::int32_t>(40 + i), "failed"));
        runtime.fill_objective_lists(screen);
        EXPECT_EQ(list->rect[1], c.y) << c.count;
        EXPECT_EQ(list->rect[3], c.height) << c.count;
        EXPECT_EQ(label->rect[1], c.y - 20) << c.count;
        EXPECT_EQ(list->data.text_list->visible_rows, c.count);
    }
    // Two rows fit as laid out: the list is left where it is.
    list->rect[1] = 300;
    records[3] = {objective(1, "a"), objective(2, "b")};
    list->rect[3] = 40;
    runtime.fill_objective_lists(screen);
    EXPECT_EQ(list->rect[1], 300);
}

TEST_F(ObjectivesTest, LeftAndRightSwitchThePages) {
    records[0] = {objective(11, "Reach the roof")};
    Widget& screen = open();
    EXPECT_EQ(data(screen).page, 0);
    EXPECT_TRUE(named("current_parameters_grp")->has(kWidgetShown));
    EXPECT_FALSE(named("complete_failed_grp")->has(kWidgetShown));
    // Each page change sends two messages: 6 to the button of the page now open and 11 to the
    // other one.
    EXPECT_EQ(sent, (std::vector<std::string>{"01 6 4963416", "02 11 0"}));
    EXPECT_EQ(runtime.focused(), named("objective_list0"));
    EXPECT_TRUE(named("select_config_select")->has(kWidgetShown));

    sent.clear();
    EXPECT_TRUE(press(kPadRight));
    EXPECT_EQ(data(screen).page, 1);
    // Both flags are checked on the new page, but the old one is only required to be disabled,
    // which keeps its list from taking input.
    EXPECT_FALSE(named("current_parameters_grp")->has(kWidgetEnabled));
    EXPECT_TRUE(named("complete_failed_grp")->has(kWidgetShown | kWidgetEnabled));
    EXPECT_EQ(sent, (std::vector<std::string>{"01 11 0", "02 6 4963416"}));
    EXPECT_TRUE(press(kPadRight));  // already there: consumed, nothing changes
    EXPECT_EQ(data(screen).page, 1);
    EXPECT_TRUE(press(kPadLeft));
    EXPECT_EQ(data(screen).page, 0);

    // Up and down stay on a tab button.
    runtime.set_focus(named("01"));
    EXPECT_TRUE(press(kPadDown));
    runtime.set_focus(named("objective_list0"));
    EXPECT_FALSE(runtime.input_by_type(screen, tovik::test::pad_event(kPadUp)));
}

TEST_F(ObjectivesTest, WithoutTheCompleteGroupTheOpenListStaysPassive) {
    serve("OBJECTIV", objectives_screen(false));
    records[0] = {objective(11, "Reach the roof"), objective(12, "Find Kessler")};
    Widget& screen = open();
    const Widget* list = named("objective_list0");
    // With no second page there is nothing to switch to: the buttons are null, the list cannot
    // take focus and its cursor is hidden. Right is still consumed, but the page remains 0.
    EXPECT_EQ(data(screen).page_buttons, (std::array<Widget*, 2>{}));
    EXPECT_FALSE(list->has(kWidgetFocusable));
    EXPECT_EQ(list->data.text_list->selected_row, 0u);
    EXPECT_FALSE(named("select_config_select")->has(kWidgetShown));
    EXPECT_TRUE(press(kPadRight));
    EXPECT_EQ(data(screen).page, 0);
}

TEST_F(ObjectivesTest, ChoosingAnOpenObjectiveSelectsItOnTheMap) {
    records[0] = {objective(11, "Reach the roof"), objective(-1, "Unmarked")};
    Widget& screen = open();
    Widget* list = named("objective_list0");
    // Row 0 has id 11 and is passed to the host. Row 1 has the id -1, row 2 is one past the end
    // and row -1 lies before the start, so none of them selects anything. The message counts as
    // handled in all four cases.
    for (std::int32_t row : {0, 1, 2, -1}) {
        host.calls.clear();
        EXPECT_TRUE(runtime.dispatch_message(screen, list, kMsgCellChosen, 0, row));
        const std::vector<std::string> expected =
            row == 0 ? std::vector<std::string>{"objective_select(11)"}
                     : std::vector<std::string>{};
        EXPECT_EQ(host.calls_of("objective_select"), expected) << row;
    }
    // Only the open list makes the accept sound.
    EXPECT_TRUE(runtime.dispatch_message(screen, named("01"), kMsgPlaySound, 1, 0));
    EXPECT_FALSE(runtime.dispatch_message(screen, list, kMsgPlaySound, 1, 0));
}

TEST_F(ObjectivesTest, StartNeedsTheHudAndClosesTheMenuPage) {
    Widget& screen = open();
    // The order covers three outcomes of the same button: an error without the HUD, an unhandled
    // press with the HUD but no open menu, and, once menu_open is set, a press that closes the
    // page and empties the canvas.
    runtime.hud_present = 0;
    EXPECT_EQ(error_of([&] { runtime.input_by_type(screen, tovik::test::pad_event(kPadStart)); }),
              "gui runtime: unhosted start press without the HUD (*004ffc2c) (00368518)");
    runtime.hud_present = 1;
    EXPECT_FALSE(runtime.input_by_type(screen, tovik::test::pad_event(kPadStart)));
    runtime.menu_open = 1;
    EXPECT_TRUE(runtime.input_by_type(screen, tovik::test::pad_event(kPadStart)));
    EXPECT_TRUE(runtime.canvas.children.empty());
}

// The defaults describe a success: 80 seconds against the par of 90 set by the base fixture, with
// three kills.
struct EndGameObjectivesTest : ObjectivesTest {
    float recorded = 80.0f;
    std::uint8_t succeeded = 1;
    std::int32_t kills = 3;
    bool voice_playing = false;

    void SetUp() override {
        ObjectivesTest::SetUp();
        host.on_current_agent = [] { return 4096u; };
        host.on_profile_word = [this](std::uint32_t, std::int32_t offset) {
            // The profile is read in 32-bit words, so the time is handed over as the float's bits;
            // converting its value instead would give the runtime a meaningless time. Other
            // offsets read 0.
            return offset == 212 ? std::bit_cast<std::int32_t>(recorded) : 0;
        };
        host.on_profile_byte = [this](std::uint32_t, std::int32_t offset) {
            return offset == 2929 ? succeeded : std::uint8_t{0};
        };
        host.on_agent_statistic = [this](std::int32_t, std::int32_t) { return kills; };
        host.on_network_debrief_local_index = [] { return 2; };
        // Gives the same number as the solo statistic, so the table below can switch to a network
        // game without changing what is counted.
        host.on_network_debrief_statistic = [this](std::int32_t, std::int32_t) { return kills; };
        host.on_radio_log_sound = [](auto...) {};
        host.on_is_quip_playing = [this](const std::string&) { return voice_playing; };
    }
    // Writes each queued voice as its name and delay, followed by "silent" for an entry that waits
    // without being played.
    std::vector<std::string> voices(Widget& screen) {
        std::vector<std::string> out;
        for (const DebriefVoice& v : screen.data.end_game->voices)
            out.push_back(v.name + " " + std::to_string(v.delay) + (v.silent ? " silent" : ""));
        return out;
    }
};

TEST_F(EndGameObjectivesTest, TheRecordedTimeIsColouredAndTheVoicesQueued) {
    struct Case {
        std::uint8_t succeeded;
        float recorded;
        std::int32_t kills;
        bool network;
        Colour colour;
        bool missed_shown;
        std::vector<std::string> voices;
        std::string time;
    };
    const Colour green{0.16470589f, 0.87843140f, 0.0f, 1.0f};
    const Colour red{0.87843140f, 0.16470589f, 0.16470589f, 1.0f};
    // Success colours the time green and queues 21_13_1; failure colours it red, shows the missed
    // label and queues 21_13_3. The second voice, 21_10_1, needs a success within par. The time is
    // cut to whole seconds before the comparison, so 90.9 still meets 90 and 91.0 does not. With
    // no kills the first voice stays in the queue as a silent entry, so its delay still passes
    // before the next one.
    const Case cases[] = {
        {1, 80.0f, 3, false, green, false, {"21_13_1 30", "21_10_1 30"}, "01:20"},
        {1, 90.9f, 0, false, green, false, {"21_13_1 30 silent", "21_10_1 30"}, "01:30"},
        {1, 91.0f, 1, false, green, false, {"21_13_1 30"}, "01:31"},  // par 90 missed
        {0, 10.0f, 1, true, red, true, {"21_13_3 30"}, "00:10"},
    };
    for (const Case& c : cases) {
        succeeded = c.succeeded;
        recorded = c.recorded;
        kills = c.kills;
        runtime.network_game = c.network;
        Widget& screen = open("GuiEndGameObjectives");
        EXPECT_EQ(named("value_time")->colour, c.colour);
        EXPECT_EQ(named("label_time")->colour, c.colour);
        EXPECT_EQ(named("value_time")->text, c.time);
        EXPECT_EQ(named("label_objectives_missed")->has(kWidgetShown), c.missed_shown);
        EXPECT_EQ(voices(screen), c.voices);
        // Takes the whole screen down, so the next case opens with its own voice queue and labels.
        runtime.destroy_widget(&screen);
        runtime.destroy_roots();
    }
}

TEST_F(EndGameObjectivesTest, TheVoicesPlayInTurnAndCrossGoesOn) {
    // No kills makes the first queue entry silent, so the test can tell a pure wait from a voice
    // being played.
    kills = 0;
    Widget& screen = open("GuiEndGameObjectives");
    host.calls.clear();
    runtime.update_by_type(screen, 1.0f);  // the silent wait starts: only a stop
    runtime.update_by_type(screen, 29.0f);
    runtime.update_by_type(screen, 1.5f);  // 30 ticks are over: the par voice
    // While a voice is playing the queue does not advance, however much time passes: the 100 ticks
    // add no further sound call to the three expected.
    voice_playing = true;
    runtime.update_by_type(screen, 100.0f);
    EXPECT_EQ(host.calls_of("radio_log_sound"),
              (std::vector<std::string>{"radio_log_sound(0, -1, \"\", 0)",
                                        "radio_log_sound(0, -1, \"\", 0)",
                                        "radio_log_sound(2, 4, \"21_10_1\", 0)"}));
    // A queued name may have up to 7 characters, as 21_13_1 has; this one has 8 and is refused
    // with an error.
    EXPECT_EQ(error_of([&] { runtime.queue_debrief_voice(screen, "21_13_10", 1.0f); }),
              "gui runtime: unhosted a debrief voice name of 8 or more characters ('21_13_10') "
              "(00460adc)");

    // Triangle cannot go back; cross opens the statistics above the debrief.
    serve("SCOREONE", {node("GuiButtonWidget", "next")});
    // Triangle is consumed and does nothing, which keeps the player from leaving the debrief
    // backwards.
    EXPECT_TRUE(runtime.input_by_type(screen, tovik::test::pad_event(kPadTriangle)));
    EXPECT_EQ(open_screens(), std::vector<std::string>{"GuiEndGameObjectives"});
    EXPECT_TRUE(runtime.input_by_type(screen, tovik::test::pad_event(kPadCross)));
    EXPECT_EQ(open_screens(), std::vector<std::string>{"GuiEndGameStatistics"});
    EXPECT_EQ(runtime.canvas.children.back()->layer, 1);
}

TEST_F(EndGameObjectivesTest, WithoutItsTimeLabelTheScreenCannotShowTheTime) {
    std::vector<NodeSpec> screen = objectives_screen();
    auto& group = screen[0].children;
    // Removes only the time label from the first group, so the failure can have no other cause.
    // The error already appears while the screen is being opened, not at a later update.
    group.erase(std::remove_if(group.begin(), group.end(),
                               [](const NodeSpec& n) { return n.name == "label_time"; }),
                group.end());
    serve("OBJECTIV", screen);
    EXPECT_EQ(error_of([&] { open("GuiEndGameObjectives"); }),
              "gui runtime: unhosted GuiEndGameObjectives without \"label_time\" (0041c070 on a "
              "null +74) (00368844)");
}

}  // namespace
}  // namespace tovik::gui
