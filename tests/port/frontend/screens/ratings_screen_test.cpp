/*
 * Runs the GuiRatings screen inside a GuiRuntime whose host is a recorder, then checks the
 * resulting widgets, the focus and the recorded host calls. The fixture fills 24 rating rows and
 * answers the host callbacks from them. Two small GUI files built in memory stand in for the
 * screen and for the slide show it opens. A test opens the screen, sets the focus or sends a
 * message, presses pad buttons through timed frames, and reads the outcome. Rows are changed only
 * before a screen is reopened, after the old one has been released and the roots destroyed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "dossier_screens.h"
#include "error_text.h"
#include "gui_frame_driver.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "recording_gui_host.h"
#ifdef TOVIK_HAVE_RATINGS_GRID_MODEL
#include "ratings_grid_model.h"
#endif

namespace ratings_screen_test {

using namespace tovik;
using namespace tovik::gui;
using tovik::test::error_of;
using tovik::test::node;
using tovik::test::NodeSpec;

// Cell names are one-based and two digits wide, so index 0 gives "01", index 8 gives "09" and
// index 9 gives "10". The label tests compare against these names.
std::string cell_name(int index) {
    return (index < 9 ? "0" : "") + std::to_string(index + 1);
}

// The 24 cells sit under one group widget, and the preview widgets are its siblings. The tests
// look the preview widgets up by these names, so a renamed node makes find_widget miss it.
NodeSpec ratings_file() {
    NodeSpec root = node("GuiWidget", "RATINGS");
    NodeSpec grid = node("GuiWidget", "button_grp");
    for (int i = 0; i < 24; ++i) grid.children.push_back(node("GuiBitmapWidget", cell_name(i)));
    root.children = {grid,
                     node("GuiBitmapWidget", "thumbnail"),
                     node("GuiWeaponDisplay", "earned_item"),
                     node("GuiBitmapWidget", "earned_item_bitmap"),
                     node("GuiTextWidget", "value_unlocked_name"),
                     node("GuiTextWidget", "value_agent")};
    return root;
}

// Pressing Cross on an earned rating opens a screen of widget type 22 on top of the ratings; this
// file is served so that its load can succeed.
NodeSpec slide_show_file() {
    NodeSpec root = node("GuiWidget", "ZEUSHELL");
    root.children = {node("GuiBitmapWidget", "bitmap_frame"), node("GuiTextWidget", "menutitle")};
    return root;
}

// Member order matters: the runtime takes the host and the handler table by reference and the
// frame driver takes the runtime, so each is declared after what it refers to and destroyed before
// it.
struct RatingsTest : ::testing::Test {
    tovik::test::RecordingGuiHost host;
    FrontendScreenHandlers handlers;
    GuiRuntime runtime{host, &handlers};
    tovik::test::GuiFrameDriver frames{runtime};
    // The rows callback returns this vector as it stands when called, so a test can edit it and
    // reopen the screen to see other data.
    std::vector<RatingRow> rows;
    std::uint32_t frame_ms = 0;

    void SetUp() override {
        // The handlers must be registered before any screen is loaded, since the runtime finds the
        // native behaviour of the screen through this table.
        frontend_screens::register_dossier_screens(handlers);
        // 24 ratings: every fourth earned; the second row all earned; the
        // progress is 7 for the first unearned rating and 45 for the others.
        for (int i = 0; i < 24; ++i) {
            RatingRow row;
            row.id = 500 + i;
            // In a grid four cells wide, i % 4 == 2 is the third column, and 4 to 7 is the whole
            // second row. Earned cells are therefore 2, 4, 5, 6, 7, 10, 14, 18 and 22.
            row.state = (i % 4 == 2 || (i >= 4 && i < 8)) ? 1 : 0;
            row.value = i == 0 ? 7 : 45;
            // 9999 and below preview as weapons, 10000 as the first special unlock. Only cell 5
            // crosses that border, so one set of rows covers both kinds of preview.
            row.preview_id = i == 5 ? 10000 : 9999 - i;
            rows.push_back(row);
        }
        host.on_agent_rating_rows = [this](std::uint32_t) { return rows; };
        host.on_Loc_GetTextById = [](std::int32_t id) { return "Rating " + std::to_string(id); };
        host.on_current_agent = [] { return GuiHost::kLoadedAgent; };
        host.on_profile_agent_name = [](std::uint32_t) {
            // The explicit length of 6 keeps two trailing NULs in the string. The screen has to
            // cut the name at the first of them to show "Nova".
            return std::optional<std::string>(std::string("Nova\0\0", 6));
        };
        host.on_bitmap_set = [] { return 1; };
        host.on_load_bitmap_texture = [](std::int32_t, const std::string&) {
            return GuiHost::BitmapTexture{3, 32, 32};
        };
        host.on_release_bitmap_texture = [](std::int32_t) {};
        host.on_font_handle = [](const std::string&) { return 9; };
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{16}; };
        host.on_weapon_record = [](std::int32_t item) {
            GuiHost::WeaponRecord record;
            record.name = "W" + std::to_string(item);
            record.model = 77;
            record.present = 1;
            return record;
        };
        host.on_play_widget_sound = [](std::int32_t, Widget*, bool) { return true; };
        host.on_options_wake = [] {};
        host.on_play_music = [](std::int32_t) {};
        host.on_music_stop = [] {};
        host.on_radio_log_sound = [](std::int32_t, std::int32_t, const std::string&, std::int32_t) {};
        host.on_options_sleep = [] {};
        // Length 14 is the 13 characters plus one NUL, which the name shown for the unlock must
        // not contain.
        host.strings["AB_SPECIAL_0"] = std::string("Silenced grip\0", 14);
        runtime.native_screens = true;
        serve("RATINGS", ratings_file());
        serve("ZEUSHELL", slide_show_file());
    }
    void serve(const std::string& file, const NodeSpec& root) {
        // The bytes are stored under the name with and without the extension, so a load finds them
        // whichever form it asks for.
        host.files[file] = host.files[file + ".GUI"] = tovik::test::gui_bytes(root);
    }
    // Returns null when the load fails, which the tests assert on before they touch the screen. A
    // screen that loads is also activated, so its wake work has run by the time this returns.
    Widget* open() {
        Widget* screen = runtime.load_screen("GuiRatings", std::string("RATINGS"));
        if (screen) runtime.activate_screen(screen, 0);
        return screen;
    }
    // A press is two frames 100 ms apart, one with the button down and one with nothing held.
    // Without the second frame the next press of the same button would look like a button still
    // held. The clock keeps growing across presses, so time never runs backwards within a test.
    void press(std::uint32_t button) {
        frames.frame_at(frame_ms += 100, button);
        frames.frame_at(frame_ms += 100, 0);
    }
    Widget* cell(Widget* screen, int index) {
        return frontend_screens::dossier_state(*screen).grid[static_cast<std::size_t>(index)];
    }
    // Turns the recorded sound calls back into indices of kFrontendGuiSounds, in call order. A
    // call whose first argument matches none of the first ten entries is left out.
    std::vector<std::int32_t> sounds() const {
        std::vector<std::int32_t> out;
        for (const auto& call : host.calls)
            if (call.operation == "play_widget_sound")
                for (int n = 0; n < 10; ++n)
                    if (call.arguments.front() == std::to_string(kFrontendGuiSounds[n]))
                        out.push_back(n);
        return out;
    }
};

TEST_F(RatingsTest, TheGridShowsEarnedRatingsOpaqueAndTheOthersTranslucent) {
    Widget* screen = open();
    ASSERT_NE(screen, nullptr);
    const DossierScreenState& state = frontend_screens::dossier_state(*screen);
    ASSERT_EQ(state.entries.size(), 24u);
    EXPECT_EQ(state.entries[2].name, "Rating 502");
    EXPECT_EQ(GuiRuntime::find_widget(screen, "value_agent")->text, "Nova");
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        Widget* c = cell(screen, i);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->value, i);
        EXPECT_TRUE(c->has(kWidgetFocusable));
        // Alpha is compared exactly: 1.0 for an earned rating and 0.3 for the rest, with the state
        // read from the same row that fed the screen.
        EXPECT_EQ(c->colour[3], rows[static_cast<std::size_t>(i)].state ? 1.0f : 0.3f);
        EXPECT_EQ(c->data.bitmap->file, "0_3_" + std::to_string(i + 1) + "S.TDX");
        EXPECT_EQ(c->data.bitmap->source, 1);
    }
}

TEST_F(RatingsTest, EachRowLabelsItsFirstUnearnedRating) {
    Widget* screen = open();
    ASSERT_NE(screen, nullptr);
    // Asleep the screen has no label style and draws no labels.
    runtime.sleep_widget(*screen);
    // The type 45 handlers are called directly, so the label style is dropped and made again with
    // no frame running in between.
    handlers.types[45].sleep(runtime, *screen);
    EXPECT_TRUE(frontend_screens::rating_labels(runtime, *screen).empty());
    handlers.types[45].wake(runtime, *screen);
    const DossierScreenState& state = frontend_screens::dossier_state(*screen);
    ASSERT_TRUE(state.ratings.has_value());
    EXPECT_EQ(state.ratings->text.font, 9u);
    EXPECT_EQ(state.ratings->text.style, 2);
    std::vector<std::pair<std::string, std::string>> labels;
    for (const RatingsLabel& label : frontend_screens::rating_labels(runtime, *screen))
        labels.push_back({label.label->name, label.text});
    // Row 0: cell 1 (index 0) unearned at 7; row 1 all earned; rows 2-5
    // their first cells.
    EXPECT_EQ(labels, (std::vector<std::pair<std::string, std::string>>{
                          {"01", "7%"}, {"09", "45%"}, {"13", "45%"}, {"17", "45%"}, {"21", "45%"}}));

    // A row whose second rating is the first unearned one labels that cell;
    // with fewer than 24 rows the cells beyond them are opaque and bare.
    rows[0].state = 1;
    // Rows 0 to 9 remain. Cell 0 is now earned, so row 0 labels cell 1, named "02"; row 1 is all
    // earned and has no label; row 2 still labels cell 8, named "09". The later rows have no
    // ratings to label.
    rows.resize(10);
    // The old screen was built from the former rows, so it has to go before open() can build one
    // from the edited vector.
    runtime.release_screen(screen);
    runtime.destroy_roots();
    screen = open();
    ASSERT_NE(screen, nullptr);
    labels.clear();
    for (const RatingsLabel& label : frontend_screens::rating_labels(runtime, *screen))
        labels.push_back({label.label->name, label.text});
    EXPECT_EQ(labels, (std::vector<std::pair<std::string, std::string>>{{"02", "45%"},
                                                                         {"09", "45%"}}));
    // Cell 12 has no rating behind it, and it must not be dimmed like an unearned one.
    EXPECT_EQ(cell(screen, 12)->colour[3], 1.0f);
}

TEST_F(RatingsTest, ThePadMovesTheFocusOverTheGridWithWrapAround) {
    Widget* screen = open();
    ASSERT_NE(screen, nullptr);
    struct Case {
        int from;
        std::uint16_t button;
        int to;
    };
    // Left and right wrap inside a row of four, up and down inside a column of six. From 1, up
    // gives 1 - 4 + 24 = 21; from 22, down gives 26 - 24 = 2; left from 4 ends at 7, in the same
    // row.
    const Case cases[] = {{1, kPadUp, 21}, {4, kPadLeft, 7}, {7, kPadRight, 4}, {22, kPadDown, 2}};
    for (const Case& c : cases) {
        runtime.set_focus(cell(screen, c.from));
        press(c.button);
        EXPECT_EQ(runtime.focused(), cell(screen, c.to)) << c.from << " " << c.button;
    }
#ifdef TOVIK_HAVE_RATINGS_GRID_MODEL
    // 24 cells times four directions makes 96 moves; the count catches a table that is short or
    // empty, which the loop alone would pass.
    ASSERT_EQ(tovik::test::kRatingsMoves.size(), 96u);
    for (const tovik::test::RatingsMoveCase& c : tovik::test::kRatingsMoves) {
        EXPECT_EQ(frontend_screens::ratings_neighbour(c.from, c.button), c.to)
            << c.from << " " << c.button;
        // The move is checked twice, first as the bare neighbour function and then through a real
        // press, so a fault in the input path shows apart from one in the arithmetic.
        runtime.set_focus(cell(screen, c.from));
        press(c.button);
        EXPECT_EQ(runtime.focused(), cell(screen, c.to)) << c.from << " " << c.button;
    }
#endif
}

TEST_F(RatingsTest, TheFocusedRatingIsPreviewed) {
    Widget* screen = open();
    ASSERT_NE(screen, nullptr);
    // These four pointers belong to the first screen and are used only until it is released below.
    Widget* weapon = GuiRuntime::find_widget(screen, "earned_item");
    Widget* picture = GuiRuntime::find_widget(screen, "earned_item_bitmap");
    Widget* name = GuiRuntime::find_widget(screen, "value_unlocked_name");
    Widget* thumbnail = GuiRuntime::find_widget(screen, "thumbnail");
    // Cell 0's item is 9999: a weapon.
    runtime.set_focus(cell(screen, 0));
    EXPECT_TRUE(weapon->has(kWidgetShown));
    EXPECT_EQ(weapon->data.weapon_display->shown, 9999);
    EXPECT_FALSE(picture->has(kWidgetShown));
    EXPECT_FALSE(name->has(kWidgetShown));
    EXPECT_EQ(thumbnail->data.bitmap->file, "0_3_1S.TDX");
    // Cell 5's is 10000: the first special unlock.
    runtime.set_focus(cell(screen, 5));
    EXPECT_FALSE(weapon->has(kWidgetShown));
    EXPECT_TRUE(picture->has(kWidgetShown));
    EXPECT_EQ(picture->data.bitmap->file, "0_7_1.TDX");
    EXPECT_TRUE(name->has(kWidgetShown));
    EXPECT_EQ(name->text, "Silenced grip");
    EXPECT_EQ(thumbnail->data.bitmap->file, "0_3_6S.TDX");
    // A cell past the ratings is reported.
    rows.resize(3);
    runtime.release_screen(screen);
    runtime.destroy_roots();
    screen = open();
    // The focus change itself raises the error: cell 5 exists in the grid, but with three rows
    // there is no rating for it to preview.
    EXPECT_EQ(error_of([&] { runtime.set_focus(cell(screen, 5)); }),
              "gui runtime: unhosted rating row read past +d0 (0034d680)");
}

TEST_F(RatingsTest, CrossOpensAnEarnedRatingsSlideAndRefusesTheOthers) {
    struct Case {
        int index;
        const char* image;  // empty: refused
        const char* clip;
    };
    const Case cases[] = {
        {2, "0_3_3.tdx", "0_3_2"},  // the third cell of a row plays the clip before it
        {5, "0_3_6.tdx", "0_3_6"},
        {3, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Widget* screen = open();
        ASSERT_NE(screen, nullptr);
        runtime.set_focus(cell(screen, c.index));
        // Setting the focus may make host calls of its own; clearing here leaves only those of the
        // Cross press.
        host.calls.clear();
        press(kPadCross);
        // The last child of the canvas is the screen on top: the slide show if one opened,
        // otherwise still the ratings screen.
        Widget* top = runtime.canvas.children.back();
        if (std::string(c.image).empty()) {
            EXPECT_EQ(sounds(), (std::vector<std::int32_t>{4}));
            EXPECT_EQ(top, screen);
            runtime.release_screen(screen);
        } else {
            EXPECT_EQ(sounds().front(), 1);
            ASSERT_EQ(top->type, 22);
            const GuiSlideShowData& show = *top->data.slide_show;
            ASSERT_EQ(show.groups.size(), 1u);
            EXPECT_EQ(show.groups[0].title, "Rating " + std::to_string(500 + c.index));
            ASSERT_EQ(show.groups[0].slides.size(), 1u);
            EXPECT_EQ(show.groups[0].slides[0].image, c.image);
            EXPECT_EQ(show.groups[0].slides[0].caption, c.clip);
            EXPECT_EQ(show.owner_class, "GuiRatings");
            // The slide show keeps the class and the cell index of the screen that opened it.
            EXPECT_EQ(show.owner_value, static_cast<std::uint32_t>(c.index));
            runtime.release_screen(top);
        }
        runtime.destroy_roots();
    }
}

TEST_F(RatingsTest, ReturningWithARowFocusesItsCell) {
    Widget* screen = open();
    ASSERT_NE(screen, nullptr);
    // Message 0x3000 carries a cell index as its first argument. It moves the focus and also
    // stores the index in the screen's value.
    runtime.send_message(nullptr, screen, 0x3000, 6, 0);
    EXPECT_EQ(runtime.focused(), cell(screen, 6));
    EXPECT_EQ(screen->value, 6);
    EXPECT_EQ(frontend_screens::ratings_focus_target(runtime, *screen), cell(screen, 6));
    // Valid indices run from 0 to 23, so 24 is the first one refused.
    EXPECT_EQ(error_of([&] { runtime.send_message(nullptr, screen, 0x3000, 24, 0); }),
              "gui runtime: unhosted rating grid index out of range (0034d714)");
    // The confirm sound a list asks for is swallowed.
    host.calls.clear();
    // A true result means the message was handled, so it goes no further, and the empty sound list
    // shows that nothing was played.
    EXPECT_TRUE(runtime.send_message(nullptr, screen, kMsgPlaySound, 1, 0));
    EXPECT_TRUE(sounds().empty());
}

TEST_F(RatingsTest, TriangleGoesBackToTheCommandCenter) {
    Widget* screen = open();
    ASSERT_NE(screen, nullptr);
    runtime.set_focus(cell(screen, 3));
    host.calls.clear();
    press(kPadTriangle);
    // Any recorded call with an argument that mentions the name will do, so the test doesn't
    // depend on which host call asks for the screen.
    bool asked = false;
    for (const auto& call : host.calls)
        for (const std::string& argument : call.arguments)
            asked = asked || argument.find("cmdcentr") != std::string::npos;
    EXPECT_TRUE(asked);
}

}  // namespace ratings_screen_test
