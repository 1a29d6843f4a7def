/*
 * Drives the statistics page, the award lists and their shared sub-menu through a real GuiRuntime,
 * with a recording host answering from fixed data. SetUp fills the host's callbacks and puts the
 * screen trees in its file table, which has to happen before a screen is loaded. The tests then
 * send cell messages or pad frames and read the result back from the widget tree, the dossier
 * state, the host's call log and the list of clips. The scripted records live in the fixture, so
 * an expected string can be traced back to one entry there.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dossier_screens.h"
#include "error_text.h"
#include "gui_frame_driver.h"
#include "gui_level_table.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "recording_gui_host.h"

namespace dossier_lists_test {

using namespace tovik;
using namespace tovik::gui;
using tovik::test::error_of;
using tovik::test::node;
using tovik::test::NodeSpec;

// Builds a flat tree: one GuiWidget root with the listed widgets as direct children, in the order
// given. Each child gets the same 600 by 300 rectangle, so these trees suit checks on content and
// state, not on layout.
NodeSpec screen_file(const std::string& name, const std::vector<std::pair<const char*, const char*>>& widgets) {
    NodeSpec root = node("GuiWidget", name);
    for (const auto& [class_name, widget] : widgets) {
        NodeSpec spec = node(class_name, widget);
        spec.rect = {0.0f, 0.0f, 600.0f, 300.0f};
        root.children.push_back(spec);
    }
    return root;
}

// The statistics page, the award lists and the sub-menu over a scripted
// agent: levels 0, 1 and 2 played, the others not.
struct DossierListsTest : ::testing::Test {
    tovik::test::RecordingGuiHost host;
    FrontendScreenHandlers handlers;
    // Takes the host and the address of the handlers, and the frame driver below takes the
    // runtime. Members are built in declaration order, so these four must stay in this order.
    GuiRuntime runtime{host, &handlers};
    tovik::test::GuiFrameDriver frames{runtime};
    // One record per level, 17 in all, matching the rows the statistics test expects and the names
    // made in SetUp. Records that SetUp leaves alone keep their default values.
    std::vector<LevelRecord> results = std::vector<LevelRecord>(17, LevelRecord{});
    // Matched case-sensitively against the key the host is asked about. That key arrives in lower
    // case, while the award key callback gets the level in capitals, as the expected
    // "AWARD_TORONTO3" shows.
    std::set<std::string> played{"toronto1", "toronto2", "toronto3"};
    // The outer index is the kind of list. In each record the first number is the text id and a
    // non-zero second number means earned: {701, 0, 0, 0} becomes the row "Award 701 1 1", with
    // list index 1 and flag 1 for unearned.
    std::vector<std::vector<AwardRecord>> awards{
        {{700, 1, 0, 0}, {701, 0, 0, 0}},
        {{710, 1, 0, 0}},
        {{720, 0, 0, 0}, {721, 1, 0, 0}}};
    // Each sound request as "mode channel name", in call order; the callback's fourth argument is
    // dropped.
    std::vector<std::string> clips;
    // Raised by 100 before each frame, so time moves forward from one frame to the next within a
    // test.
    std::uint32_t frame_ms = 0;

    void SetUp() override {
        frontend_screens::register_dossier_screens(handlers);
        // The table does not show the words in order: word 2 (125) is column 1, word 0 is column
        // 2, word 3 (80) is column 4 and word 1 (90) is column 5. Column 9 is word 7 over word 6,
        // so the 4, 3 of level 2 reads "3/4".
        results[0].words = {0, 90, 125, 80, 2, 0, 0, 0};
        results[1].words = {300, 90, 240, 95, 0, 3, 5, 5};
        results[2].words = {60, 0, 59, 0, 0, 0, 4, 3};
        host.on_current_agent = [] { return GuiHost::kLoadedAgent; };
        host.on_profile_agent_name = [](std::uint32_t) { return std::optional<std::string>("Nova"); };
        host.on_level_results = [this](std::uint32_t) { return results; };
        host.on_level_played = [this](std::uint32_t, const std::string& key) {
            return played.count(key) ? 1 : 0;
        };
        // at() throws for a kind outside 0 to 2, so a wrong kind fails the test instead of reading
        // past the vector.
        host.on_award_list = [this](std::uint32_t, std::int32_t kind) {
            return awards.at(static_cast<std::size_t>(kind));
        };
        host.on_Loc_GetTextById = [](std::int32_t id) { return "Award " + std::to_string(id); };
        host.on_level_award_key = [](std::uint32_t, const std::string& level) {
            return std::optional<std::string>("AWARD_" + level);
        };
        // The expected rows carry a flag that falls as the state rises: state 2 gives flag 0,
        // state 1 gives flag 1, and state 0 in the requirement list below gives flag 2.
        host.on_award_requirements = [](std::uint32_t, const std::string& award) {
            RequirementRecord met;
            met.state = 2;
            met.display_name = "Met " + award;
            RequirementRecord open;
            open.state = 1;
            open.display_name = "Open";
            return std::vector<RequirementRecord>{met, open};
        };
        // Kind and index go into the name, so a row such as "Known 0/1" proves which award was
        // asked for. The hidden record has no name of its own; its row reads "Classified".
        host.on_requirement_list = [](std::uint32_t, std::int32_t kind, std::int32_t index) {
            RequirementRecord hidden;
            hidden.state = 0;
            RequirementRecord known;
            known.state = 1;
            known.display_name = "Known " + std::to_string(kind) + "/" + std::to_string(index);
            return std::vector<RequirementRecord>{hidden, known};
        };
        host.on_radio_log_sound = [this](std::int32_t mode, std::int32_t channel,
                                         const std::string& name, std::int32_t) {
            clips.push_back(std::to_string(mode) + " " + std::to_string(channel) + " " + name);
        };
        host.on_bitmap_set = [] { return 1; };
        host.on_load_bitmap_texture = [](std::int32_t, const std::string&) {
            return GuiHost::BitmapTexture{3, 32, 32};
        };
        host.on_release_bitmap_texture = [](std::int32_t) {};
        host.on_play_widget_sound = [](std::int32_t, Widget*, bool) { return true; };
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{16}; };
        host.strings["Classified"] = "Classified";
        // Two names per level: the short one fills column 0 of the statistics table, the long one
        // becomes the title of the sub-menu.
        for (int i = 0; i < 17; ++i) {
            host.strings["SHORT_LEVEL" + std::to_string(i)] = "L" + std::to_string(i);
            host.strings[std::string(kGuiLevels[static_cast<std::size_t>(i)].name)] =
                "Level " + std::to_string(i);
        }
        runtime.native_screens = true;
        serve("STATS", screen_file("STATS", {{"GuiMissionStatList", "config_list"},
                                             {"GuiWidget", "select_config_select"}}));
        for (const char* list : {"SARATING", "COMENDAT", "MEDALS"})
            serve(list, screen_file(list, {{"GuiTextListWidget", "item_list"},
                                           {"GuiBitmapWidget", "thumbnail"}}));
        // Serves both ways in, from a level's row and from an award's row, so it needs the parts
        // of both: the title and the requirement list, and the picture group with buttonx.
        serve("CSUBMENU", screen_file("CSUBMENU", {{"GuiTextListWidget", "item_list"},
                                                   {"GuiTextWidget", "menutitle"},
                                                   {"GuiBitmapWidget", "bitmap_frame"},
                                                   {"GuiWidget", "group1_submenu"},
                                                   {"GuiWidget", "group2_bitmap"},
                                                   {"GuiWidget", "buttonx"}}));
    }
    // Stores the same bytes under the bare name and under the name with ".GUI", so a lookup by
    // either form finds them.
    void serve(const std::string& file, const NodeSpec& root) {
        host.files[file] = host.files[file + ".GUI"] = tovik::test::gui_bytes(root);
    }
    // Passes on a null from load_screen without activating anything, so callers check the pointer
    // before using it.
    Widget* open(const std::string& class_name, const std::string& file) {
        Widget* screen = runtime.load_screen(class_name, file);
        if (screen) runtime.activate_screen(screen, 0);
        return screen;
    }
    // The last child of the canvas is the screen opened latest. The canvas must have a child,
    // since back() on an empty vector is undefined.
    Widget* top() const { return runtime.canvas.children.back(); }
    // Turns the logged sound calls into indexes in kFrontendGuiSounds, comparing the first
    // argument as text. Sounds outside the first ten entries are left out. The log keeps growing,
    // so a test clears host.calls before the step it wants to examine.
    std::vector<std::int32_t> sounds() const {
        std::vector<std::int32_t> out;
        for (const auto& call : host.calls)
            if (call.operation == "play_widget_sound")
                for (int n = 0; n < 10; ++n)
                    if (call.arguments.front() == std::to_string(kFrontendGuiSounds[n]))
                        out.push_back(n);
        return out;
    }
    static std::string cell(Widget* list, std::uint32_t column, std::uint32_t row) {
        const GuiTextArrayCell* found = GuiRuntime::text_array_cell(*list, column, row);
        return found ? found->text : "<none>";
    }
    // Writes each row as "text value flag", so one comparison covers content, order and count. The
    // widget must be a text list.
    static std::vector<std::string> rows_of(Widget* list) {
        std::vector<std::string> out;
        for (const GuiListRow& row : list->data.text_list->entries)
            out.push_back(row.text + " " + std::to_string(row.value) + " " + std::to_string(row.flag));
        return out;
    }
};

TEST_F(DossierListsTest, TheStatisticsTableShowsTimesCountsAndColours) {
    Widget* screen = open("GuiMissionStatistics", "STATS");
    ASSERT_NE(screen, nullptr);
    Widget* list = GuiRuntime::find_widget(screen, "config_list");
    ASSERT_EQ(list->data.text_list->rows, 17u);
    // Level 0: no par time (r0 = 0) shows "---"; its time 125 s shows 2:05.
    EXPECT_EQ(cell(list, 0, 0), "L0");
    // 125 s is 2 * 60 + 5, and the seconds are padded to two digits.
    EXPECT_EQ(cell(list, 1, 0), "2:05");
    EXPECT_EQ(cell(list, 2, 0), "---");
    EXPECT_EQ(cell(list, 4, 0), "1:20");
    EXPECT_EQ(cell(list, 5, 0), "1:30");
    EXPECT_EQ(cell(list, 7, 0), "2");
    EXPECT_EQ(cell(list, 9, 0), "---");
    EXPECT_EQ(cell(list, 10, 0), "0");
    // Level 1: 5 of 5.
    EXPECT_EQ(cell(list, 9, 1), "5/5");
    EXPECT_EQ(cell(list, 9, 2), "3/4");
    // Level 3 was never played.
    EXPECT_EQ(cell(list, 0, 3), "Classified");

    const auto colour = [&](std::uint32_t column, std::uint32_t row) {
        return frontend_screens::mission_stat_cell_colour(*list, column, row);
    };
    EXPECT_EQ(colour(0, 0), frontend_screens::kDossierAvailable);
    EXPECT_EQ(colour(1, 0), frontend_screens::kDossierLocked);     // cell 1 not done
    EXPECT_EQ(colour(4, 1), frontend_screens::kDossierAvailable);  // 95 >= 90
    EXPECT_EQ(colour(9, 1), frontend_screens::kDossierAvailable);  // 5/5
    EXPECT_EQ(colour(9, 2), frontend_screens::kDossierLocked);
    EXPECT_EQ(colour(7, 0), frontend_screens::kDossierLocked);     // r4 = 2
    EXPECT_EQ(colour(10, 0), frontend_screens::kDossierAvailable); // r5 = 0
    EXPECT_EQ(colour(3, 0), frontend_screens::kDossierLocked);
    EXPECT_EQ(colour(0, 3), frontend_screens::kDossierClassified);
    // A level not yet played gets a colour for its name in column 0, but none for the column
    // beside it.
    EXPECT_EQ(colour(1, 3), std::nullopt);
    EXPECT_EQ(colour(11, 0), std::nullopt);
    // Rows run from 0 to 16, so row 17 is the first past the end and yields no colour instead of
    // an error.
    EXPECT_EQ(colour(0, 17), std::nullopt);
    // 3599 = 59 * 60 + 59, the last second before a full hour.
    EXPECT_EQ(frontend_screens::statistics_time(3599), "59:59");
}

TEST_F(DossierListsTest, ALevelOpensItsSubMenuAndTriangleReturnsToItsRow) {
    Widget* screen = open("GuiMissionStatistics", "STATS");
    ASSERT_NE(screen, nullptr);
    // A level never played is refused.
    host.calls.clear();
    runtime.diagnostic_lines.clear();
    // The two numbers are column and row, so this chooses level 3, which is not in the played set.
    runtime.send_message(nullptr, screen, kMsgCellChosen, 0, 3);
    EXPECT_EQ(sounds(), (std::vector<std::int32_t>{4}));
    EXPECT_EQ(top(), screen);
    // The refusal says why in a line, not with its sound alone.
    EXPECT_EQ(runtime.diagnostic_lines,
              (std::vector<std::string>{"statistics: row 3 (ITALY) is classified: the agent has not played it yet"}));
    // A played one opens the sub-menu with its name and requirements.
    host.calls.clear();
    runtime.send_message(nullptr, screen, kMsgCellChosen, 0, 2);
    // Looks at the first sound alone, so opening the sub-menu may play others after it.
    EXPECT_EQ(sounds().front(), 1);
    Widget* menu = top();
    ASSERT_EQ(menu->type, 48);
    EXPECT_EQ(GuiRuntime::find_widget(menu, "menutitle")->text, "Level 2");
    EXPECT_EQ(rows_of(GuiRuntime::find_widget(menu, "item_list")),
              (std::vector<std::string>{"Met AWARD_TORONTO3 0 0", "Open 1 1"}));
    EXPECT_FALSE(GuiRuntime::find_widget(menu, "buttonx")->has(kWidgetShown));
    // Triangle goes back to the statistics with the level's row selected.
    frames.frame_at(frame_ms += 100, kPadTriangle);
    Widget* back = top();
    ASSERT_EQ(back->type, 40);
    // The row is kept twice, in the screen's dossier state and in the list widget, and both must
    // agree after the return.
    EXPECT_EQ(frontend_screens::dossier_state(*back).stat_selected_row, 2);
    EXPECT_EQ(GuiRuntime::find_widget(back, "config_list")->data.text_list->selected_row, 2u);
}

TEST_F(DossierListsTest, AchievementListsNumberTheirThumbnailsFromTheirBase) {
    struct Case {
        std::int32_t kind;
        const char* thumbnail;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {0, "0_3_26S.TDX", {"Award 700 0 0", "Award 701 1 1"}},
        {2, "0_2_1S.TDX", {"Award 720 0 1", "Award 721 1 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Widget* screen = runtime.open_achievement_screen(c.kind);
        ASSERT_NE(screen, nullptr);
        runtime.activate_screen(screen, 0);
        EXPECT_EQ(rows_of(GuiRuntime::find_widget(screen, "item_list")), c.rows);
        // Entering a cell, not choosing it, is what sets the thumbnail. Row 0 therefore shows the
        // first number of each kind, and the name is that of the full picture with an S added:
        // 0_3_26.TDX and 0_3_26S.TDX.
        runtime.send_message(nullptr, screen, kMsgCellEntered, 0, 0);
        EXPECT_EQ(GuiRuntime::find_widget(screen, "thumbnail")->data.bitmap->file, c.thumbnail);
        // Clears the screen away before the next kind is opened, so each case starts without the
        // previous one's widgets.
        runtime.release_screen(screen);
        runtime.destroy_roots();
    }
}

TEST_F(DossierListsTest, AnEarnedAwardOpensOnItsPictureAndClip) {
    Widget* screen = runtime.open_achievement_screen(0);
    ASSERT_NE(screen, nullptr);
    runtime.activate_screen(screen, 0);
    // The unearned award: page 1, no buttonx, Cross changes nothing.
    runtime.send_message(nullptr, screen, kMsgCellChosen, 0, 1);
    Widget* menu = top();
    ASSERT_EQ(menu->type, 48);
    // The first stop after activation names no channel and no clip.
    ASSERT_FALSE(clips.empty());
    EXPECT_EQ(clips.front(), "0 -1 ");
    // Refers to state belonging to this menu, so it is read only until Triangle leaves it; the
    // menu opened later gets its own reference.
    const DossierScreenState& state = frontend_screens::dossier_state(*menu);
    EXPECT_FALSE(state.showing_group2);
    EXPECT_FALSE(GuiRuntime::find_widget(menu, "buttonx")->has(kWidgetShown));
    EXPECT_EQ(rows_of(GuiRuntime::find_widget(menu, "item_list")),
              (std::vector<std::string>{"Classified 0 2", "Known 0/1 1 1"}));
    host.calls.clear();
    runtime.set_focus(nullptr);
    menu->focus = nullptr;
    frames.frame_at(frame_ms += 100, kPadCross);
    // A frame with no buttons follows the press, so the next press starts from a released pad.
    frames.frame_at(frame_ms += 100, 0);
    EXPECT_TRUE(sounds().empty());
    EXPECT_FALSE(state.showing_group2);
    // Back on the list, the earned award: page 2 with its clip on channel 4.
    frames.frame_at(frame_ms += 100, kPadTriangle);
    frames.frame_at(frame_ms += 100, 0);
    Widget* list = top();
    ASSERT_EQ(list->type, 47);
    // The list comes back on the row the sub-menu was opened from, here the unearned award.
    EXPECT_EQ(frontend_screens::dossier_state(*list).selected_row, 1);
    clips.clear();
    runtime.send_message(nullptr, list, kMsgCellChosen, 0, 0);
    menu = top();
    const DossierScreenState& earned = frontend_screens::dossier_state(*menu);
    EXPECT_TRUE(earned.showing_group2);
    EXPECT_TRUE(GuiRuntime::find_widget(menu, "buttonx")->has(kWidgetShown));
    EXPECT_EQ(GuiRuntime::find_widget(menu, "bitmap_frame")->data.bitmap->file, "0_3_26.TDX");
    EXPECT_EQ(clips.back(), "2 4 0_3_26");
    // Cross goes to page 1 and stops the clip (with the list's cursor
    // focused the list would take Cross as a choice); leaving stops it too.
    runtime.set_focus(nullptr);
    menu->focus = nullptr;
    frames.frame_at(frame_ms += 100, kPadCross);
    frames.frame_at(frame_ms += 100, 0);
    EXPECT_FALSE(earned.showing_group2);
    EXPECT_EQ(clips.back(), "0 4 0_3_26");
    clips.clear();
    frames.frame_at(frame_ms += 100, kPadTriangle);
    frames.frame_at(frame_ms += 100, 0);
    // Leaving sends its own stop even though turning to page 1 had already stopped the clip, and
    // it sends exactly one.
    EXPECT_EQ(clips, (std::vector<std::string>{"0 4 0_3_26"}));
}

TEST_F(DossierListsTest, ASubMenuRowPastTheAwardListIsReported) {
    Widget* menu = open("GuiPersonnelMenu", "CSUBMENU");
    // The menu is opened first because the setup call below works on a live widget.
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(error_of([&] {
                  // No scripted award list holds more than two entries, so 5 is past the end of
                  // any of them. The setup must raise an error with this exact text.
                  frontend_screens::setup_personnel_menu(runtime, *menu, "GuiAchievementScreen",
                                                         "MEDALS", 2, 5, 2, 1);
              }),
              "gui runtime: unhosted a sub-menu row past the award list (read unchecked) (00354ec0)");
}

}  // namespace dossier_lists_test
