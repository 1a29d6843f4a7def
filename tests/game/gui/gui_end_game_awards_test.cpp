/*
 * Drives the awards screen from scripted agents and checks what it collects, where it places the
 * bitmaps, which captions and voices it gives and how it hands over to the auto-saver. A test
 * scripts the agents and, where needed, the screen file first, because open() loads and activates
 * the screen and the awards are read on the way. The results land in the screen's end_game_awards
 * data, which the helpers turn into text. Cross then moves from one award to the next until the
 * auto-saver takes the screen's place.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "debrief_fixture.h"
#include "error_text.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "recording_gui_host.h"
#include "scripted_card.h"
#ifdef TOVIK_HAVE_AWARD_GRID_MODEL
#include "award_grid_model.h"
#endif

namespace tovik::gui {
namespace {

using tovik::test::DebriefAgents;
using tovik::test::error_of;
using tovik::test::gui_bytes;
using tovik::test::node;
using tovik::test::NodeSpec;
using tovik::test::queued_voices;
using tovik::test::RecordingGuiHost;
using tovik::test::ScriptedAgent;

using Strings = std::vector<std::string>;

// The awards screen: the border, a group of fifteen award bitmaps (a child
// of another class where the test asks) and the caption.
NodeSpec awards_file(int plain_child = -1) {
    NodeSpec root = node("GuiWidget", "awards");
    NodeSpec group = node("GuiWidget", "award_grp");
    // plain_child counts from 0 while the widget names count from 1, so awards_file(3) makes
    // award4 the plain widget. The default of -1 matches no child and leaves fifteen bitmaps.
    for (int k = 0; k < 15; ++k)
        group.children.push_back(node(k == plain_child ? "GuiWidget" : "GuiBitmapWidget",
                                      "award" + std::to_string(k + 1)));
    root.children = {node("GuiWidget", "border"), group,
                     node("GuiTextWidget", "value_awardstring")};
    return root;
}

struct EndGameAwardsTest : ::testing::Test {
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    DebriefAgents agents;
    Strings messages;  // "receiver id p1" of messages 6 and 10

    void SetUp() override {
        runtime.native_screens = true;
        runtime.in_game = true;
        agents.install(host);
        host.strings = {{"RANK_5", "Major"},
                        {"NewParts", "New parts"},
                        {"AB_SPECIAL_0", "Sharpshooter"},
                        {"AB_SPECIAL_5", "Ghost"}};
        host.on_font_handle = [](const std::string&) { return 13; };
        // The auto-saver's card save waits on its format question (there is
        // no message box here), so the saver stays open.
        host.on_card_wait_poll = [] {};
        tovik::test::add_card_strings(host);
        use_file(awards_file());
        // The message value is kept as decimal text, which is why the expectations pass their
        // hexadecimal constants through to_string.
        runtime.message_observer = [this](Widget*, Widget* receiver, std::uint16_t id,
                                          std::int32_t p1) {
            if ((id == 6 || id == 10) && receiver)
                messages.push_back(receiver->name + " " + std::to_string(id) + " " +
                                   std::to_string(p1));
        };
    }
    void use_file(const NodeSpec& file) {
        host.files["AWARDS"] = host.files["AWARDS.GUI"] = gui_bytes(file);
    }
    // An agent that changed rank to the row numbered 4, with specials 0
    // and 5 new (2 was shown before) and new rows in every table.
    ScriptedAgent& rich_agent() {
        // Each table holds one row that must be left out beside those that count. In the triples
        // the second number has to be 1: 201 and 203 are taken, 202 with 0 is not, and neither is
        // 101 with 2.
        ScriptedAgent& a = agents.agent(4096);
        a.bytes[2928] = 1;
        a.words[2896] = 3;
        a.words[2900] = 7;
        a.rank.name_key = "RANK_5";
        // The image number is one above the row number, so 4 gives 0_6_5S.TDX.
        a.rank.number = 4;
        // Bits 0, 2 and 5 are earned and the next line marks bit 2 as shown, which leaves 0 and 5,
        // with the images 0_7_1 and 0_7_6.
        a.words[2824] = 0b100101;
        a.words[2860] = 0b000100;
        a.bonus_rows[2] = {201, 1, 0, 202, 0, 0, 203, 1, 0};
        a.bonus_rows[1] = {101, 2, 0, 102, 1, 0};
        a.ratings = {RatingRow{"", 0, 301, 1}, RatingRow{"", 0, 302, 0}};
        a.bonus_rows[0] = {401, 0, 0, 402, 1, 0};
        return a;
    }
    // Loading without activating already has to bind the border and the bitmaps, since the grid
    // test lays them out straight after this call.
    Widget* load() { return runtime.load_screen("GuiEndGameAwards", std::string("AWARDS")); }
    Widget* open() {
        Widget* screen = load();
        EXPECT_NE(screen, nullptr);
        runtime.activate_screen(screen, 0);
        return screen;
    }
    static GuiEndGameAwardsData& awards(Widget& screen) { return *screen.data.end_game_awards; }
    // Each collected award as "IMAGE caption".
    static Strings collected(Widget& screen) {
        Strings out;
        const GuiEndGameAwardsData& data = awards(screen);
        for (std::int32_t k = 0; k < data.count; ++k) {
            const AwardEntry& entry = data.awards[static_cast<std::size_t>(k)];
            const std::string image = entry.bitmap ? entry.bitmap->data.bitmap->file : "-";
            out.push_back(image + " " + entry.text.value_or("<none>"));
        }
        return out;
    }
    // Lists class names and not widget names, because the auto-saver comes without a screen file
    // that would name it.
    Strings open_screens() const {
        Strings out;
        for (const Widget* screen : runtime.canvas.children)
            out.push_back(widget_class_name_of(screen->type));
        return out;
    }
};

// The expected order is fixed: rank, new parts, specials, table 2, table 1, ratings, table 0. A
// change in the collecting order shows here even if each award is still found.
TEST_F(EndGameAwardsTest, AwardsAreCollectedInOrderWithTheirImagesAndCaptions) {
    rich_agent();
    Widget* screen = open();
    EXPECT_EQ(collected(*screen),
              (Strings{"0_6_5S.TDX Major", "0_7_7.TDX New parts", "0_7_1.TDX Sharpshooter",
                       "0_7_6.TDX Ghost", "0_2_1S.TDX T201", "0_2_3S.TDX T203", "0_4_2S.TDX T102",
                       "0_3_1S.TDX T301", "0_3_27S.TDX T402"}));
    // Loaded from the ZIRI archive as the screen is awake.
    EXPECT_EQ(host.calls_of("load_bitmap_texture").front(),
              "load_bitmap_texture(1, \"0_6_5S.TDX\")");
    EXPECT_EQ(runtime.find_widget(screen, "value_awardstring")->text, "Major");
}

TEST_F(EndGameAwardsTest, EachSpecialAwardShowsOnceWhenEarnedAndNotShownBefore) {
    ScriptedAgent& a = agents.agent(4096);
    for (int k = 0; k < 6; ++k) {
        // The fixture has strings for specials 0 and 5 alone. The four between them must still be
        // collected, with their image and no caption.
        const std::string caption = k == 0 ? "Sharpshooter" : k == 5 ? "Ghost" : "<none>";
        const std::int32_t bit = 1 << k;
        struct Case {
            std::int32_t earned;
            std::int32_t shown;
            Strings awards;
        };
        const Case cases[] = {
            {bit, 0, {"0_7_" + std::to_string(k + 1) + ".TDX " + caption}},
            {bit, bit, {}},
            {0, bit, {}},
            {bit << 6, 0, {}},  // bits past the sixth mean nothing here
        };
        for (const Case& c : cases) {
            a.words[2824] = c.earned;
            a.words[2860] = c.shown;
            // The screen is created but not activated and collect_awards is called directly.
            // Activation would go on to the auto-saver in the cases that expect no award.
            Widget* screen = runtime.create_screen("GuiEndGameAwards", std::string("AWARDS"));
            ASSERT_NE(screen, nullptr);
            runtime.collect_awards(*screen);
            EXPECT_EQ(collected(*screen), c.awards) << k << " " << c.earned << " " << c.shown;
        }
    }
}

TEST_F(EndGameAwardsTest, PastFifteenAwardsTheRestIsDropped) {
    ScriptedAgent& a = rich_agent();
    a.words[2824] = 0;
    a.bonus_rows[2].clear();
    // Rank and new parts fill the first two places, so thirteen of these twenty rows fit: 500 to
    // 512. The image number follows the row's place and not its text id, so 512 gets 0_2_13S.TDX.
    for (int i = 0; i < 20; ++i) a.bonus_rows[2].insert(a.bonus_rows[2].end(), {500 + i, 1, 0});
    Widget* screen = open();
    const Strings got = collected(*screen);
    ASSERT_EQ(got.size(), 15u);
    EXPECT_EQ(got[2], "0_2_1S.TDX T500");
    EXPECT_EQ(got[14], "0_2_13S.TDX T512");
    // Nothing past the fifteenth is even looked up.
    EXPECT_EQ(host.calls_of("Loc_GetTextById").back(), "Loc_GetTextById(512)");
}

TEST_F(EndGameAwardsTest, ARankChangeWithoutARankNameIsRefused) {
    // The rank still differs between the two words, so the screen needs a caption for it and must
    // report the missing name rather than show an empty one.
    rich_agent().rank.name_key.reset();
    EXPECT_EQ(error_of([&] { open(); }),
              "gui runtime: unhosted a rank row without a name (0045fb44)");
}

TEST_F(EndGameAwardsTest, WithoutTheZiriArchiveNothingIsCollectedAndTheSaverFollows) {
    rich_agent();
    // The agent has plenty of awards, so the empty result comes from the archive check alone. The
    // bitmap pointers stay null too, which shows that collecting did not start.
    host.on_ziri_archive_present = [] { return false; };
    Widget* screen = open();
    EXPECT_EQ(awards(*screen).count, 0);
    EXPECT_EQ(awards(*screen).awards[0].bitmap, nullptr);
    EXPECT_EQ(open_screens(), Strings{"GuiAutoSaver"});
}

TEST_F(EndGameAwardsTest, NoAwardGoesStraightToTheAutoSaverWithoutAVoice) {
    // The byte at 2928 is the agent's switch for the voices. It is on here, so the empty voice
    // queue comes from the lack of awards.
    agents.agent(4096).bytes[2928] = 1;
    Widget* screen = open();
    EXPECT_EQ(open_screens(), Strings{"GuiAutoSaver"});
    EXPECT_TRUE(queued_voices(*screen).empty());
    // The screen has left the canvas by now, but its widget can still be read, and it must no
    // longer be awake.
    EXPECT_FALSE(screen->has(kWidgetAwake));
    EXPECT_TRUE(messages.empty());
}

TEST_F(EndGameAwardsTest, CrossWalksThroughTheAwardsToTheAutoSaver) {
    ScriptedAgent& a = agents.agent(4096);
    a.bytes[2928] = 1;
    a.bonus_rows[2] = {201, 1, 0, 202, 1, 0, 203, 1, 0};
    Widget* screen = open();
    // Three awards in one row centred on the border (10, 20).
    for (int k = 0; k < 3; ++k) {
        Widget& bitmap = *awards(*screen).awards[static_cast<std::size_t>(k)].bitmap;
        // Columns are 120 apart, which puts the three awards at 130, 250 and 370. The row lies 120
        // above the border's y: 20 - 120 = -100.
        EXPECT_EQ(bitmap.rect[0], 130.0f + 120.0f * static_cast<float>(k));
        EXPECT_EQ(bitmap.rect[1], -100.0f);
        EXPECT_EQ(bitmap.has(kWidgetShown), k == 0);
    }
    // The fifteenth bitmap has no award to show, so the layout must have hidden it.
    EXPECT_FALSE(awards(*screen).awards[14].bitmap->has(kWidgetShown));
    ASSERT_EQ(messages.size(), 16u);  // fifteen layouts, then the first award
    EXPECT_EQ(messages[0], "award1 10 0");
    EXPECT_EQ(messages.back(), "award1 6 " + std::to_string(0x4C2498));

    GuiInputEvent cross;
    cross.code = kPadCross;
    struct Step {
        std::string caption;
        Strings messages;
        Strings screens;
    };
    // Each step sends message 6 twice, first with 0x4C2470 to the award being left and then with
    // 0x4C2498 to the next one. After the last award nothing is sent, the caption stays at T203
    // and the auto-saver opens.
    const Step steps[] = {
        {"T202",
         {"award1 6 " + std::to_string(0x4C2470), "award2 6 " + std::to_string(0x4C2498)},
         {"GuiEndGameAwards"}},
        {"T203",
         {"award2 6 " + std::to_string(0x4C2470), "award3 6 " + std::to_string(0x4C2498)},
         {"GuiEndGameAwards"}},
        {"T203", {}, {"GuiAutoSaver"}},
    };
    for (const Step& step : steps) {
        messages.clear();
        EXPECT_TRUE(runtime.route_pad_event(cross));
        EXPECT_EQ(runtime.find_widget(screen, "value_awardstring")->text, step.caption);
        EXPECT_EQ(messages, step.messages);
        EXPECT_EQ(open_screens(), step.screens);
    }
    // Other buttons are left to others.
    GuiInputEvent square;
    square.code = kPadSquare;
    EXPECT_FALSE(runtime.end_game_awards_input(*screen, square));
}

TEST_F(EndGameAwardsTest, AGroupChildThatIsNoBitmapStopsTheLayoutButNotTheCaptions) {
    use_file(awards_file(3));
    ScriptedAgent& a = agents.agent(4096);
    a.bytes[2928] = 1;
    a.bonus_rows[2] = {201, 1, 0, 202, 1, 0};
    Widget* screen = open();
    // Collecting leaves a null entry for award4 and goes on to award5, whereas the layout gives up
    // at the first null entry.
    EXPECT_EQ(awards(*screen).awards[3].bitmap, nullptr);
    EXPECT_NE(awards(*screen).awards[4].bitmap, nullptr);
    // Hidden and reset up to the gap, none moved.
    EXPECT_EQ(messages, (Strings{"award1 10 0", "award2 10 0", "award3 10 0",
                                 "award1 6 " + std::to_string(0x4C2498)}));
    // The x of 10 is the one from the file. Positions are thus set after the whole group has been
    // gone through, not while it is being reset.
    EXPECT_EQ(awards(*screen).awards[1].bitmap->rect[0], 10.0f);
    EXPECT_EQ(runtime.find_widget(screen, "value_awardstring")->text, "T201");
}

TEST_F(EndGameAwardsTest, AnAwardMarkedWithAVoiceIsRefused) {
    ScriptedAgent& a = agents.agent(4096);
    a.bonus_rows[2] = {201, 1, 0, 202, 1, 0};
    Widget* screen = open();
    // open() has already shown entry 0, so the next call reaches entry 1 and meets the marker.
    awards(*screen).awards[1].voice_marker = 1;
    EXPECT_EQ(error_of([&] { runtime.show_next_award(*screen); }),
              "gui runtime: unhosted an award with a voice (0045f5c4)");
}

TEST_F(EndGameAwardsTest, AwardVoicesNameThePlayersOfEachGroupInPlayerOrder) {
    runtime.network_game = true;
    agents.agent(4096).bytes[2928] = 1;
    // The local agent needs an award of its own. Without one the screen would hand over to the
    // auto-saver and queue no voices.
    agents.agent(4096).bonus_rows[2] = {201, 1, 0};
    ScriptedAgent& p0 = agents.agent(256);
    p0.bytes[2928] = 1;
    // Players 1 and 2 both changed rank, so each is named (21_2_1, 21_2_2) before the line for
    // several players, 21_6_5. A group with one player carries the number in the line itself, as
    // 21_7_2 does.
    p0.words[2900] = 2;
    ScriptedAgent& p1 = agents.agent(257);
    p1.bytes[2928] = 1;
    p1.words[2900] = 5;
    p1.words[2896] = 4;
    // A value of 2 does not count and a value of 1 does, so the second row alone puts player 2 in
    // the ratings group.
    p1.ratings = {RatingRow{"", 0, 301, 2}, RatingRow{"", 0, 302, 1}};
    ScriptedAgent& p2 = agents.agent(258);
    p2.bytes[2928] = 1;
    p2.words[2900] = 3;
    p2.words[2896] = 3;  // the same rank: no change
    p2.bonus_rows[1] = {101, 1, 0};
    ScriptedAgent& p3 = agents.agent(259);  // takes no part in the voices
    // The voice switch stays off for this player, so neither the rank change nor the bonus row may
    // add a line.
    p3.words[2900] = 9;
    p3.bonus_rows[2] = {201, 1, 0};
    Widget* screen = open();
    EXPECT_EQ(queued_voices(*screen),
              (Strings{"21_2_1/0", "21_2_2/0", "21_6_5/30", "21_7_2/30", "21_8_3/30"}));
}

#ifdef TOVIK_HAVE_AWARD_GRID_MODEL
TEST_F(EndGameAwardsTest, GridPositionsForEveryCountMatchThePythonModel) {
    Widget* screen = load();
    ASSERT_NE(screen, nullptr);
    GuiEndGameAwardsData& data = awards(*screen);
    // The same screen serves each case. layout_awards works from the count and the border
    // position, so both are overwritten before each call.
    for (const auto& c : tovik::test::kAwardGridCases) {
        data.count = c.count;
        data.border->rect[0] = std::bit_cast<float>(c.border_x);
        data.border->rect[1] = std::bit_cast<float>(c.border_y);
        runtime.layout_awards(*screen);
        for (std::size_t k = 0; k < c.positions.size(); ++k) {
            const Widget& bitmap = *data.awards[k].bitmap;
            // Comparing bit patterns asks for the exact float result, so a different order of
            // operations that changes the last bit fails here.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(bitmap.rect[0]), c.positions[k][0])
                << c.count << " awards, award " << k;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(bitmap.rect[1]), c.positions[k][1])
                << c.count << " awards, award " << k;
        }
    }
}
#endif

}  // namespace
}  // namespace tovik::gui
