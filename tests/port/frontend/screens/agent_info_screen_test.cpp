/*
 * Drives the agent info screen through a runtime whose host is scripted by callbacks, and checks
 * the widgets it fills in. A test changes the fixture's data, opens the screen, lets
 * show_own_agent_info fill it and reads texts, flags and figure data back from the widget tree.
 * The callbacks read the fixture's members when they are called, so data changed after SetUp still
 * reaches the screen. Further tests cover the errors for absent pieces, the turning of the figure
 * and the way back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "agent_edit_fixtures.h"
#include "agent_info_fixture.h"
#include "agent_info_screen.h"
#include "error_text.h"
#include "gui_frame_driver.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "recording_gui_host.h"

namespace agent_info_screen_test {

using namespace tovik;
using namespace tovik::gui;
using tovik::test::error_of;
using tovik::test::node;
using tovik::test::NodeSpec;

using tovik::test::agent_info_file;

// The runtime is built over host and handlers and the frame driver over the runtime, so the
// members must stay in this order: each is constructed after, and destroyed before, what it refers
// to.
struct AgentInfoTest : ::testing::Test {
    tovik::test::RecordingGuiHost host;
    FrontendScreenHandlers handlers;
    GuiRuntime runtime{host, &handlers};
    tovik::test::GuiFrameDriver frames{runtime};
    AgentPartCache cache = tovik::test::modify_fixture_cache();
    std::map<std::int32_t, std::int32_t> counters;
    std::vector<RatingRow> ratings;
    std::vector<AwardRecord> awards;
    std::string cell_name = "Night Owls";
    std::uint32_t frame_ms = 0;

    void SetUp() override {
        frontend_screens::register_agent_info_screens(handlers);
        // Of the 24 rows, ids 300 to 323, only 0, 1 and 3 are earned. The gap at 2 matters: the
        // best rating of the first group must come out as row 3, not as the end of an unbroken
        // run.
        for (int i = 0; i < 24; ++i) {
            RatingRow row;
            row.id = 300 + i;
            row.state = (i == 0 || i == 1 || i == 3) ? 1 : 0;
            ratings.push_back(row);
        }
        // Only the low byte of the second field tells whether an award is earned, so 902 with
        // 0x100 counts as unearned although the field isn't zero; 900 and 903 are left to show.
        awards = {{900, 1, 0, 0}, {901, 0, 0, 0}, {902, 0x100, 0, 0}, {903, 1, 0, 0}};
        host.on_part_cache = [this] { return &cache; };
        host.on_current_agent = [] { return GuiHost::kLoadedAgent; };
        host.on_profile_agent_name = [](std::uint32_t) { return std::optional<std::string>("Nova"); };
        // Only offset 2236 gives the cell name; a cell name read from elsewhere would show a
        // question mark, which no test expects.
        host.on_profile_string = [this](std::uint32_t, std::int32_t offset) {
            return offset == 2236 ? cell_name : std::string("?");
        };
        // Rank number 4 is shown through S_RANK_05, so the string key counts one higher than the
        // row's number.
        host.on_agent_rank_row = [](std::uint32_t) {
            RankRow row;
            row.number = 4;
            return row;
        };
        // Without an entry in counters a statistic is 100 plus its index, so a cell's text tells
        // which statistic it came from: 113 is number 13.
        host.on_agent_statistic_word = [this](std::uint32_t, std::int32_t n) {
            return counters.count(n) ? counters[n] : 100 + n;
        };
        host.on_agent_rating_rows = [this](std::uint32_t) { return ratings; };
        host.on_award_list = [this](std::uint32_t, std::int32_t) { return awards; };
        // One marked byte in an otherwise zero block lets a test see that the appearance reaches
        // the figure with its bytes in place.
        host.on_agent_appearance = [](std::uint32_t) {
            gui::AppearanceBlock block{};
            block[5] = 0x42;
            return block;
        };
        host.on_award_name_key = [](std::int32_t id) { return "AWARD" + std::to_string(id); };
        host.on_bitmap_set = [] { return 0; };
        host.on_load_bitmap_texture = [](std::int32_t, const std::string&) {
            return GuiHost::BitmapTexture{3, 32, 32};
        };
        host.on_release_bitmap_texture = [](std::int32_t) {};
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{16}; };
        for (int i = 0; i < 24; ++i)
            host.strings["AWARD" + std::to_string(300 + i) + "_S"] = "Rating " + std::to_string(i);
        for (int i = 0; i < 4; ++i)
            host.strings["AWARD" + std::to_string(900 + i) + "_S"] = "Award " + std::to_string(i);
        for (int i = 0; i < 12; ++i) host.strings["AgentInfoStat" + std::to_string(i)] = "S" + std::to_string(i);
        // The explicit length 9 keeps the zero byte and the x behind Captain in the string; the
        // screen has to cut the text at the zero byte, as value_rank is expected to hold just
        // Captain.
        host.strings.insert({{"Classified", "Classified"}, {"NoneOption", "None"},
                             {"S_RANK_05", std::string("Captain\0x", 9)}, {"Dossier", "Dossier"}});
        runtime.native_screens = true;
        serve("AGNTINFO", agent_info_file());
    }
    void serve(const std::string& file, const NodeSpec& root) {
        host.files[file] = host.files[file + ".GUI"] = tovik::test::gui_bytes(root);
    }
    // Loading and activating are separate steps, and the tests need both. A failed load gives
    // null, which they assert on before they use the result.
    Widget* open() {
        Widget* screen = runtime.load_screen("GuiAgentInfo", std::string("AGNTINFO"));
        if (screen) runtime.activate_screen(screen, 0);
        return screen;
    }
    static std::string cell(Widget* screen, const char* array, std::uint32_t column,
                            std::uint32_t row) {
        // A cell that doesn't exist reads as a marker text, so it can't pass for an existing cell
        // with empty text. The array itself must be in the screen, since the lookup is
        // dereferenced at once.
        const GuiTextArrayCell* found =
            GuiRuntime::text_array_cell(*GuiRuntime::find_widget(screen, array), column, row);
        return found ? found->text : "<none>";
    }
};

TEST_F(AgentInfoTest, TheOwnAgentsFileShowsItsStatisticsAndRatios) {
    struct Case {
        std::int32_t c12, c11, c10, c9;
        const char* row6;
        const char* row7;
    };
    // Row 6 is counter 12 over counter 11 and row 7 is counter 10 over counter 9, in whole
    // percent: 3 of 4 gives 75%, and 1 of 3 is cut to 33%. A zero divisor gives 0%. INT_MAX over 1
    // no longer fits 32 bits once scaled by 100, and is expected to stop at 2147483647.
    const Case cases[] = {
        {3, 4, 1, 3, "75%", "33%"},
        {3, 0, 0, 3, "0%", "0%"},
        {INT_MAX, 1, 7, 7, "2147483647%", "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row6);
        // Assigning the whole map drops the last case's values; counters not named here fall back
        // to 100 plus their index.
        counters = {{12, c.c12}, {11, c.c11}, {10, c.c10}, {9, c.c9}};
        Widget* screen = open();
        ASSERT_NE(screen, nullptr);
        frontend_screens::show_own_agent_info(runtime, *screen);
        EXPECT_EQ(cell(screen, "statistics", 1, 6), c.row6);
        EXPECT_EQ(cell(screen, "statistics", 1, 7), c.row7);
        // The plain counters in display order: 13, 9, 10, 2, 1, 4, ..., 6, 7, 8, 0.
        EXPECT_EQ(cell(screen, "statistics", 1, 0), "113");
        EXPECT_EQ(cell(screen, "statistics", 1, 1), std::to_string(c.c9));
        EXPECT_EQ(cell(screen, "statistics", 1, 11), "100");
        EXPECT_EQ(cell(screen, "statistics", 0, 3), "S3");
        // The cases share one runtime, so the screen and the roots go before the next case opens
        // its own.
        runtime.release_screen(screen);
        runtime.destroy_roots();
    }
}

TEST_F(AgentInfoTest, EachRatingGroupShowsItsBestEarnedRating) {
    Widget* screen = open();
    ASSERT_NE(screen, nullptr);
    frontend_screens::show_own_agent_info(runtime, *screen);
    EXPECT_EQ(cell(screen, "ratings_list", 0, 0), "Rating 3");
    EXPECT_EQ(cell(screen, "ratings_list", 0, 5), "Classified");
    // Earned awards of list 0 by their low byte: 0 and 3.
    EXPECT_EQ(cell(screen, "ratings_list", 1, 0), "Award 0");
    // Awards keep the row of their list position: an unearned one leaves a blank cell, so award 3
    // stands in row 3 and doesn't move up.
    EXPECT_EQ(cell(screen, "ratings_list", 1, 2), "");
    EXPECT_EQ(cell(screen, "ratings_list", 1, 3), "Award 3");
    EXPECT_EQ(GuiRuntime::find_widget(screen, "value_agent")->text, "Nova");
    EXPECT_EQ(GuiRuntime::find_widget(screen, "value_cell")->text, "Night Owls");
    EXPECT_EQ(GuiRuntime::find_widget(screen, "value_rank")->text, "Captain");
    EXPECT_EQ(GuiRuntime::find_widget(screen, "menutitle")->text, "Dossier");
    EXPECT_EQ(GuiRuntime::find_widget(screen, "thumbnail")->data.bitmap->file, "0_6_5S.TDX");
    // Both widgets are in the file, so it is the screen that hides them when it shows the own
    // agent.
    EXPECT_FALSE(GuiRuntime::find_widget(screen, "01")->has(kWidgetShown));
    EXPECT_FALSE(GuiRuntime::find_widget(screen, "buttonx")->has(kWidgetShown));
    EXPECT_EQ(GuiRuntime::find_widget(screen, "playercharacter")->data.agent_display->appearance[5],
              0x42);
}

TEST_F(AgentInfoTest, AnEmptyCellNameShowsTheNoneText) {
    cell_name.clear();
    Widget* screen = open();
    ASSERT_NE(screen, nullptr);
    frontend_screens::show_own_agent_info(runtime, *screen);
    EXPECT_EQ(GuiRuntime::find_widget(screen, "value_cell")->text, "None");
}

TEST_F(AgentInfoTest, MissingPiecesAreReported) {
    // Each case on a runtime of its own: a screen that failed half-way stays
    // loaded in the runtime that made it.
    const auto failure = [&](bool show) {
        GuiRuntime fresh{host, &handlers};
        fresh.native_screens = true;
        // An empty result means nothing failed. With show false the run ends after activation, so
        // errors of the filling step can't appear.
        return error_of([&] {
            Widget* screen = fresh.load_screen("GuiAgentInfo", std::string("AGNTINFO"));
            ASSERT_NE(screen, nullptr);
            fresh.activate_screen(screen, 0);
            if (show) frontend_screens::show_own_agent_info(fresh, *screen);
        });
    };
    struct Case {
        const char* without;
        std::string error;
    };
    const Case cases[] = {
        {"ratings_list", "gui runtime: unhosted a null ratings_list (00361d30)"},
        {"value_agent", "gui runtime: unhosted a null value_agent (00361040)"},
        {"thumbnail", "gui runtime: unhosted a null thumbnail (003614d0)"},
        {"02", "gui runtime: unhosted a null 02 (003616a8)"},
    };
    for (const Case& c : cases) {
        serve("AGNTINFO", agent_info_file(c.without));
        EXPECT_EQ(failure(true), c.error) << c.without;
    }
    // The whole file is served again and must pass first, so the next two errors can't come from a
    // widget still left out.
    serve("AGNTINFO", agent_info_file());
    EXPECT_EQ(failure(true), "");
    ratings.resize(23);
    EXPECT_EQ(failure(true), "gui runtime: unhosted fewer than 24 rating rows (00360c78)");
    // ratings still has 23 rows here; skipping the filling step keeps that error out of the way of
    // this one, which opening the screen already raises.
    host.on_part_cache = [] { return static_cast<PartCache*>(nullptr); };
    EXPECT_EQ(failure(false),
              "gui runtime: unhosted the front end's character data (app +260) (002c9d50)");
}

TEST_F(AgentInfoTest, L2AndR2TurnTheFigureHalfATurnASecond) {
    Widget* screen = open();
    ASSERT_NE(screen, nullptr);
    GuiAgentDisplayData& figure =
        *GuiRuntime::find_widget(screen, "playercharacter")->data.agent_display;
    EXPECT_EQ(figure.camera[7], 0.75f);
    EXPECT_EQ(figure.camera[8], 11.5f);
    EXPECT_EQ(figure.camera[9], 0.3f);
    figure.camera[11] = 0.0f;
    // At turn speed 1 the yaw in camera[11] grows by π a second. The third argument is the time
    // that counts for this, not the 100 by which the clock advances.
    frames.frame_at(frame_ms += 100, kPadL2, 1.0f);  // pressed: one second
    EXPECT_EQ(figure.turn_speed, 1.0f);
    EXPECT_EQ(figure.camera[11], 3.1415927f);
    frames.frame_at(frame_ms += 100, 0, 1.0f);  // released
    EXPECT_EQ(figure.turn_speed, 0.0f);
    const float still = figure.camera[11];
    // Opposite buttons cancel out: the speed stays 0 and the yaw must be exactly the value kept
    // above.
    frames.frame_at(frame_ms += 100, kPadL2 | kPadR2, 1.0f);
    EXPECT_EQ(figure.turn_speed, 0.0f);
    EXPECT_EQ(figure.camera[11], still);
    // 3.0 turned by 0.5 wraps to 3.5 - 2π.
    frames.frame_at(frame_ms += 100, 0, 1.0f);
    figure.camera[11] = 3.0f;
    figure.turn_speed = 1.0f;
    // The update takes its time in frames, 30 to the second: 0.5 * 30 / π is about 4.77 frames or
    // 0.159 s, which at π a second turns the figure by 0.5. The division and multiplication round,
    // so the result is compared with EXPECT_FLOAT_EQ and not exactly.
    frontend_screens::agent_display_update(runtime, *GuiRuntime::find_widget(screen, "playercharacter"),
                                           0.5f * 30.0f / 3.1415927f);
    EXPECT_FLOAT_EQ(figure.camera[11], 3.5f - 6.2831855f);
}

TEST_F(AgentInfoTest, TriangleGoesBackToTheDossiers) {
    Widget* screen = open();
    ASSERT_NE(screen, nullptr);
    // Opening the screen has already logged calls; clearing them leaves only those that follow
    // Triangle to be searched.
    host.calls.clear();
    frames.frame_at(frame_ms += 100, kPadTriangle);
    bool asked = false;
    for (const auto& call : host.calls)
        for (const std::string& argument : call.arguments)
            asked = asked || argument.find("DOSSIERS") != std::string::npos;
    EXPECT_TRUE(asked);
}

}  // namespace agent_info_screen_test
