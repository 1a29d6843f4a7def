/*
 * Opens the dossier, rank and requirement lists over scripted records and checks their rows and
 * what choosing a row brings up. The fixture's callbacks hand out its fields at call time, so a
 * test changes rank or a list first and opens the screen afterwards. choose() makes the whole
 * trip: it opens the screen, sends the row message, describes the slide show now on top and closes
 * everything again. It also clears the call log before sending, so a later sounds() speaks for the
 * last choice only.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dossier_screens.h"
#include "error_text.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "recording_gui_host.h"

namespace personnel_lists_test {

using namespace tovik;
using namespace tovik::gui;
using tovik::test::error_of;
using tovik::test::node;
using tovik::test::NodeSpec;

// The percentage widget is added just for the requirements screen, the one list whose test reads
// it.
NodeSpec list_screen(const std::string& name, bool with_percentage = false) {
    NodeSpec root = node("GuiWidget", name);
    root.children = {node("GuiTextListWidget", "item_list"), node("GuiBitmapWidget", "thumbnail")};
    if (with_percentage) root.children.push_back(node("GuiTextWidget", "value_percentage"));
    return root;
}

// A null key leaves the record's key at its default; a dossier like that gets no row. A null voice
// leaves the voice fields untouched.
PersonnelRecord personnel(const char* key, std::int32_t number, std::int32_t required,
                          const char* voice = nullptr) {
    PersonnelRecord record;
    if (key) record.key = key;
    record.number = number;
    record.required_rank = required;
    record.preview_id = 10000 + number;
    if (voice) {
        // strncpy fills the rest of the array with NULs when the name is shorter, so "rank1" ends
        // properly in the 16 characters. A name of 16 or more would leave no terminator.
        std::strncpy(record.voice_name.data(), voice, record.voice_name.size());
        record.has_voice = 1;
    }
    return record;
}

// The three slide numbers make up the image name: state 2 gives 8, 2 and 3, hence "8_2_3.tdx". A
// null name leaves display_name at its default.
RequirementRecord requirement(std::int32_t state, const char* name) {
    RequirementRecord record;
    record.state = state;
    if (name) record.display_name = name;
    record.slide_a = 8;
    record.slide_b = state;
    record.slide_c = 3;
    return record;
}

// GoogleTest builds a new fixture for each TEST_F, so changes to rank, ranks or requirements don't
// reach the next test. Handlers and host stand before the runtime because it is constructed from
// them.
struct PersonnelListsTest : ::testing::Test {
    tovik::test::RecordingGuiHost host;
    FrontendScreenHandlers handlers;
    GuiRuntime runtime{host, &handlers};
    std::int32_t rank = 2;
    // With rank 2, the required ranks 0, 1 and 2 are met and 3 isn't. The fourth record has no
    // key, yet it keeps its index, so D4 remains number 4.
    std::vector<PersonnelRecord> dossiers{personnel("D0", 0, 0), personnel("D1", 0, 1),
                                          personnel("D2", 0, 3), personnel(nullptr, 0, 0),
                                          personnel("D4", 0, 2)};
    std::vector<PersonnelRecord> ranks{personnel("R0", 0, 0, "rank0"), personnel("R1", 1, 0, "rank1"),
                                       personnel("R2", 2, 0), personnel("R3", 3, 0)};
    // Three of these four are in state 2, which is where the 75% in the percentage test comes
    // from.
    std::vector<RequirementRecord> requirements{requirement(2, "Alpha"), requirement(2, "Beta"),
                                                requirement(1, "Gamma"), requirement(2, "Delta")};

    void SetUp() override {
        frontend_screens::register_dossier_screens(handlers);
        host.on_current_agent = [] { return GuiHost::kLoadedAgent; };
        host.on_profile_agent_name = [](std::uint32_t) { return std::optional<std::string>("Nova"); };
        // The rank is served by two callbacks, as a number and as a row; both read the same field
        // so they can't disagree.
        host.on_agent_rank_number = [this](std::uint32_t) { return rank; };
        host.on_agent_rank_row = [this](std::uint32_t) {
            RankRow row;
            row.number = rank;
            return row;
        };
        host.on_dossier_list = [this] { return dossiers; };
        host.on_rank_list = [this] { return ranks; };
        host.on_requirement_list = [this](std::uint32_t, std::int32_t, std::int32_t) {
            return requirements;
        };
        host.on_bitmap_set = [] { return 1; };
        host.on_load_bitmap_texture = [](std::int32_t, const std::string&) {
            return GuiHost::BitmapTexture{3, 32, 32};
        };
        host.on_release_bitmap_texture = [](std::int32_t) {};
        host.on_play_widget_sound = [](std::int32_t, Widget*, bool) { return true; };
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{16}; };
        host.on_options_wake = [] {};
        host.on_options_sleep = [] {};
        host.on_play_music = [](std::int32_t) {};
        host.on_music_stop = [] {};
        host.on_radio_log_sound = [](std::int32_t, std::int32_t, const std::string&, std::int32_t) {};
        // D0 has no string here because the first dossier's row shows the agent's name, "Nova",
        // instead.
        host.strings.insert({{"D1", "Dossier one"}, {"D2", "Dossier two"}, {"D4", "Dossier four"},
                             {"R0", "Recruit"}, {"R1", "Agent"}, {"R2", "Captain"}, {"R3", "Major"},
                             {"Classified", "Classified"}});
        runtime.native_screens = true;
        serve("DOSSIERS", list_screen("DOSSIERS"));
        serve("RANKS", list_screen("RANKS"));
        serve("TOVIK", list_screen("TOVIK", true));
        NodeSpec show = node("GuiWidget", "ZEUSHELL");
        show.children = {node("GuiBitmapWidget", "bitmap_frame")};
        serve("ZEUSHELL", show);
    }
    void serve(const std::string& file, const NodeSpec& root) {
        host.files[file] = host.files[file + ".GUI"] = tovik::test::gui_bytes(root);
    }
    // Returns null when the screen can't be loaded. The caller has to release the screen and
    // destroy the roots before opening another.
    Widget* open(const std::string& class_name, const std::string& file) {
        Widget* screen = runtime.load_screen(class_name, file);
        if (screen) runtime.activate_screen(screen, 0);
        return screen;
    }
    // The canvas keeps its newest screen at the back of the list.
    Widget* top() const {
        return runtime.canvas.children.empty() ? nullptr : runtime.canvas.children.back();
    }
    // Turns the recorded sound ids back into positions among the first ten of kFrontendGuiSounds.
    // Arguments are logged as text, hence the comparison of strings; an id outside those ten adds
    // nothing.
    std::vector<std::int32_t> sounds() const {
        std::vector<std::int32_t> out;
        for (const auto& call : host.calls)
            if (call.operation == "play_widget_sound")
                for (int n = 0; n < 10; ++n)
                    if (call.arguments.front() == std::to_string(kFrontendGuiSounds[n]))
                        out.push_back(n);
        return out;
    }
    // One string for each row, as "text value flag": "Dossier two 2 1" is value 2 with flag 1.
    static std::vector<std::string> rows_of(Widget* screen) {
        std::vector<std::string> out;
        for (const GuiListRow& row :
             GuiRuntime::find_widget(screen, "item_list")->data.text_list->entries)
            out.push_back(row.text + " " + std::to_string(row.value) + " " + std::to_string(row.flag));
        return out;
    }
    // Opens the screen and chooses a row; the slide it opened as
    // "image|sound|owner value|title", "" when none opened. The screen is
    // closed again either way (a slide replaces it).
    std::string choose(const std::string& class_name, const std::string& file, std::int32_t row) {
        Widget* screen = open(class_name, file);
        EXPECT_NE(screen, nullptr);
        if (!screen) return "<no screen>";
        // Opening may have made calls of its own; clearing here keeps them out of sounds().
        host.calls.clear();
        runtime.send_message(nullptr, screen, kMsgCellChosen, 0, row);
        std::string shown;
        Widget* now = top();
        // After a locked row the list itself is still on top, and another kind of screen may have
        // opened instead. Both yield "", and the type is tested before slide_show is dereferenced.
        if (now && now != screen && now->type == 22) {
            const GuiSlideShowData& show = *now->data.slide_show;
            shown = show.groups.at(0).slides.at(0).image + "|" + show.groups[0].slides[0].caption +
                    "|" + show.owner_class + " " + std::to_string(show.owner_value) + "|" +
                    show.groups[0].title;
        }
        if (now) runtime.release_screen(now);
        // When nothing opened, now and screen are the same widget and must be released once. When
        // the canvas is empty, now is null and the list is still released here.
        if (now != screen) runtime.release_screen(screen);
        runtime.destroy_roots();
        return shown;
    }
};

TEST_F(PersonnelListsTest, ADossierAboveTheAgentsRankIsLocked) {
    Widget* screen = open("GuiDossiers", "DOSSIERS");
    ASSERT_NE(screen, nullptr);
    // Rank 2 is below the 3 that D2 requires, so its flag is 1, while D4 requires exactly 2 and
    // stays open. The values jump from 2 to 4 over the record without a key.
    EXPECT_EQ(rows_of(screen), (std::vector<std::string>{"Nova 0 0", "Dossier one 1 0",
                                                         "Dossier two 2 1", "Dossier four 4 0"}));
    // choose() opens a screen of its own, so this one has to go first.
    runtime.release_screen(screen);
    runtime.destroy_roots();
    EXPECT_EQ(choose("GuiDossiers", "DOSSIERS", 2), "");
    EXPECT_EQ(sounds(), (std::vector<std::int32_t>{4}));
    // The part between the first two bars is empty because D1 has no voice name.
    EXPECT_EQ(choose("GuiDossiers", "DOSSIERS", 1), "0_1_1.tdx||GuiDossiers 1|Dossier one");
    EXPECT_EQ(sounds().front(), 0);  // the slide show's own page sound follows
}

TEST_F(PersonnelListsTest, TheFirstDossierIsTheAgentsOwnFile) {
    EXPECT_EQ(choose("GuiDossiers", "DOSSIERS", 0), "");
    // An empty result alone would also fit a locked row. The log still holds the calls made since
    // the choice, so a request naming AGNTINFO shows that the agent's file was asked for.
    bool asked = false;
    for (const auto& call : host.calls)
        for (const std::string& argument : call.arguments)
            asked = asked || argument.find("AGNTINFO") != std::string::npos;
    EXPECT_TRUE(asked);
}

TEST_F(PersonnelListsTest, RanksUpToTheAgentsOwnOpenTheirSlides) {
    Widget* screen = open("GuiRanks", "RANKS");
    ASSERT_NE(screen, nullptr);
    // The flag isn't a lock here: it is 0 for the agent's own rank and 1 for the others. Rank 1
    // has flag 1 and opens below, whereas rank 3 has the same flag and doesn't.
    EXPECT_EQ(rows_of(screen), (std::vector<std::string>{"Recruit 0 1", "Agent 1 1", "Captain 2 0",
                                                         "Major 3 1"}));
    // The cursor previews the rank's item.
    runtime.send_message(nullptr, screen, kMsgCellEntered, 0, 3);
    EXPECT_EQ(GuiRuntime::find_widget(screen, "thumbnail")->data.bitmap->file, "0_6_4S.TDX");
    runtime.release_screen(screen);
    runtime.destroy_roots();
    EXPECT_EQ(choose("GuiRanks", "RANKS", 3), "");
    EXPECT_EQ(sounds(), (std::vector<std::int32_t>{4}));
    EXPECT_EQ(choose("GuiRanks", "RANKS", 1), "0_6_2.tdx|rank1|GuiRanks 1|Agent");
    EXPECT_EQ(choose("GuiRanks", "RANKS", 2), "0_6_3.tdx||GuiRanks 2|Captain");
    // A voice name that fills its 16 characters is reported.
    std::memset(ranks[0].voice_name.data(), 'v', 16);
    // The error cuts choose() short before it closes its screens, so this has to stay the last
    // step of the test.
    EXPECT_EQ(error_of([&] { choose("GuiRanks", "RANKS", 0); }),
              "gui runtime: unhosted rank voice name of 16 characters (no NUL) (0034e6f8)");
}

TEST_F(PersonnelListsTest, TheRequirementsShowTheShareMet) {
    struct Case {
        std::vector<RequirementRecord> list;
        const char* percentage;
    };
    // Only state 2 counts as met, and the number is padded to three places: one of three is "
    // 33%", although the second record is in state 1, and none of two is "  0%".
    const Case cases[] = {
        {requirements, " 75%"},
        {{requirement(2, "A"), requirement(1, "B"), requirement(0, nullptr)}, " 33%"},
        {{requirement(0, nullptr), requirement(0, nullptr)}, "  0%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percentage);
        requirements = c.list;
        Widget* screen = open("GuiTovikBrenth", "TOVIK");
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(GuiRuntime::find_widget(screen, "value_percentage")->text, c.percentage);
        // Each pass closes its screen so that the next one opens afresh and reads the new list.
        runtime.release_screen(screen);
        runtime.destroy_roots();
    }
    // The arguments are the number met and then the total. A total of zero ends in an error
    // instead of a text.
    EXPECT_EQ(frontend_screens::requirements_percentage(3, 4), " 75%");
    EXPECT_EQ(error_of([] { frontend_screens::requirements_percentage(0, 0); }),
              "gui runtime: unhosted Tovik Brenth percentage of no requirements (div.s by zero) "
              "(0034f010)");
}

TEST_F(PersonnelListsTest, OnlyMetRequirementsOpenTheirSlides) {
    requirements = {requirement(0, nullptr), requirement(1, "Known"), requirement(2, "Met")};
    Widget* screen = open("GuiTovikBrenth", "TOVIK");
    ASSERT_NE(screen, nullptr);
    // The flags run against the states: 0, 1 and 2 give 2, 1 and 0. The record in state 0 has no
    // name and shows the classified string.
    EXPECT_EQ(rows_of(screen),
              (std::vector<std::string>{"Classified 0 2", "Known 1 1", "Met 2 0"}));
    runtime.release_screen(screen);
    runtime.destroy_roots();
    EXPECT_EQ(choose("GuiTovikBrenth", "TOVIK", 0), "");
    EXPECT_EQ(choose("GuiTovikBrenth", "TOVIK", 1), "");
    // Covers row 1 alone, since choose() cleared the log after row 0.
    EXPECT_EQ(sounds(), (std::vector<std::int32_t>{4}));
    // The list has three rows, so 5 lies past its end: nothing opens and, unlike row 1, no sound
    // plays.
    EXPECT_EQ(choose("GuiTovikBrenth", "TOVIK", 5), "");
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(choose("GuiTovikBrenth", "TOVIK", 2), "8_2_3.tdx||GuiTovikBrenth 2|Met");
}

}  // namespace personnel_lists_test
