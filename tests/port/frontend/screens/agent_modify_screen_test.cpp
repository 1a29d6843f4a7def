/*
 * Exercises the agent modify screen from opening to saving, with a scripted host, a scripted card
 * and a frame driver that feeds it pad buttons. A test puts a look into the runtime's working
 * appearance, opens the screen, moves the focus or presses buttons, and then reads the outcome
 * from the widgets, the screen's state, the popup queue, the looks handed to the host and the
 * host's log of calls. The focus steers much of this: the focused group button decides which
 * categories are shown, and the focused category is the one that is changed or previewed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "agent_edit_fixtures.h"
#include "agent_edit_screens.h"
#include "error_text.h"
#include "gui_frame_driver.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "recording_gui_host.h"
#include "scripted_card.h"

namespace agent_modify_screen_test {

using namespace tovik;
using namespace tovik::gui;
using Look = tovik::AppearanceBlock;
using tovik::frontend_screens::AgentModifyState;
using tovik::test::error_of;
using tovik::test::node;
using tovik::test::NodeSpec;

// Categories hang under their group's button as buttons of their own, which is why a helper that
// walks the widgets has to recurse.
NodeSpec group_button(const std::string& name, const std::vector<std::string>& categories) {
    NodeSpec button = node("GuiButtonWidget", name);
    for (const std::string& category : categories)
        button.children.push_back(node("GuiButtonWidget", category));
    return button;
}

// The modify screen's file: the four groups under "createagent_grp", the
// texts, the patch preview and the figure.
NodeSpec agent_modify_file(bool with_agent_text = true) {
    NodeSpec root = node("GuiWidget", "agentmod");
    NodeSpec groups = node("GuiWidget", "createagent_grp");
    // Tattoo and patch categories have different names, such as leftarm and leftarm2, so a lookup
    // by name is never ambiguous between the two groups.
    groups.children = {group_button("body", {"shirt", "vest"}),
                       group_button("head", {"hairstyle", "beard", "makeup"}),
                       group_button("tattoos", {"leftarm", "rightarm", "back"}),
                       group_button("patches", {"leftarm2", "rightarm2", "hat2"})};
    root.children.push_back(groups);
    for (const char* text : {"value_rank", "value_slot", "value_name"})
        root.children.push_back(node("GuiTextWidget", text));
    // Left out on request, so that a test can see the screen report the absent text.
    if (with_agent_text) root.children.push_back(node("GuiTextWidget", "value_agent"));
    root.children.push_back(node("GuiBitmapWidget", "bitmap_preview"));
    root.children.push_back(node("GuiWidget", "selectindicator"));
    root.children.push_back(node("GuiCharacterDisplay", "playercharacter"));
    return root;
}

// A look with a single hair pair and the female skeleton, for checking that the head group keeps
// the beard button hidden.
Look female_block() {
    return tovik::test::block_of({{"2HAIR_AAA_CUT10", "_HAIR_AAA_RED_0"}}, "_MAKE_XXX_NONE0",
                                 "FEMALE.SKEL");
}

// host and handlers come before the runtime that refers to them, and the runtime before its frame
// driver. stored gathers the looks the screen hands to the host, and award_names backs both the
// award list and the lookup of texts by id.
struct AgentModifyTest : ::testing::Test {
    tovik::test::RecordingGuiHost host;
    FrontendScreenHandlers handlers;
    GuiRuntime runtime{host, &handlers};
    tovik::test::GuiFrameDriver frames{runtime};
    tovik::test::ScriptedCard card;
    AgentPartCache cache = tovik::test::modify_fixture_cache();
    std::vector<gui::AppearanceBlock> stored;
    std::vector<std::string> award_names{"Medal A", "Medal B", "Medal C", "Medal D", "Medal E"};
    std::uint32_t frame_ms = 0;

    void SetUp() override {
        tovik::frontend_screens::register_agent_edit_screens(handlers);
        tovik::test::add_card_strings(host);
        host.strings.insert({{"MB_OK", "OK"}, {"MB_Yes", "Yes"}, {"MB_No", "No"},
                             {"AGM_NOSAVE", "Leave without saving?"}});
        card.attach(host, runtime);
        host.on_part_cache = [this] { return &cache; };
        host.on_locked_parts = [](std::uint32_t) { return std::vector<std::string>{}; };
        host.on_current_agent = [] { return GuiHost::kLoadedAgent; };
        host.on_profile_byte = [](std::uint32_t, std::int32_t offset) {
            return static_cast<std::uint8_t>(offset == 2928 ? 1 : 0);
        };
        host.on_profile_agent_name = [](std::uint32_t) { return std::optional<std::string>("Bob"); };
        // Ten characters, so the zero byte and the junk behind it are part of the value; the
        // screen is expected to show only what stands before the zero byte, Agent.
        host.on_profile_rank_string = [](std::uint32_t) {
            return std::optional<std::string>(std::string("Agent\0junk", 10));
        };
        // The value is dropped here; a test sees the write through the host's call log instead.
        host.on_profile_byte_store = [](std::uint32_t, std::int32_t, std::int32_t) {};
        host.on_world_pending_clear = [] {};
        host.on_store_appearance = [this](std::uint32_t, const gui::AppearanceBlock& block,
                                          const AgentRecordBytes&) { stored.push_back(block); };
        host.on_bitmap_set = [] { return 1; };
        host.on_load_bitmap_texture = [](std::int32_t, const std::string&) {
            return GuiHost::BitmapTexture{5, 64, 64};
        };
        host.on_release_bitmap_texture = [](std::int32_t) {};
        // Only list 2 holds awards. Row i gets id 100 + i, which on_Loc_GetTextById turns back
        // into award_names[i]: row 4 is id 104, Medal E.
        host.on_award_list = [this](std::uint32_t, std::int32_t kind) {
            std::vector<AwardRecord> rows;
            if (kind == 2)
                for (std::size_t i = 0; i < award_names.size(); ++i)
                    rows.push_back({static_cast<std::uint32_t>(100 + i), 1, 0, 0});
            return rows;
        };
        host.on_Loc_GetTextById = [this](std::int32_t id) {
            // An id below 100 becomes a huge unsigned value, so the one comparison with the size
            // catches ids that are too low as well as too high.
            const auto i = static_cast<std::size_t>(id - 100);
            return i < award_names.size() ? award_names[i] : std::string("?");
        };
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{16}; };
        host.on_world_fader = [](std::int32_t) {};
        runtime.native_screens = true;
        serve("msgbox", tovik::test::message_box_file());
        // The box is created and set by hand before a screen opens, so the runtime has one at hand
        // when a question is queued.
        runtime.message_box = runtime.create_screen("GuiMessageBox", std::string("msgbox"));
        focusable_buttons(*runtime.message_box);
        serve("AGENTMOD", agent_modify_file());
    }
    void serve(const std::string& file, const NodeSpec& root) {
        host.files[file] = host.files[file + ".GUI"] = tovik::test::gui_bytes(root);
    }
    // Sets the flag on type 2 widgets through the whole subtree, so the category buttons inside
    // the group buttons get it too.
    static void focusable_buttons(Widget& widget) {
        if (widget.type == 2) widget.flags |= kWidgetFocusable;
        for (Widget* child : widget.children) focusable_buttons(*child);
    }
    Widget* open(const Look& look) {
        // The look goes into slot 0 while the chosen slot is left at -1, which the screen has to
        // read as slot 0. Both must be set before the screen is loaded and activated, as it starts
        // from them.
        runtime.working_appearance[0] = look.bytes;
        runtime.working_slot = -1;
        Widget* screen = runtime.load_screen("GuiAgentModify", std::string("AGENTMOD"));
        if (!screen) return nullptr;
        // Comes before activation because the first group button takes the focus while the screen
        // opens, and it needs the flag for that.
        focusable_buttons(*screen);
        runtime.activate_screen(screen, 0);
        return screen;
    }
    void frame(std::uint32_t buttons = 0) {
        // The clock moves on before the driver runs, so successive frames have rising times. Tests
        // that call the driver directly must advance the same counter.
        frame_ms += 100;
        frames.frame_at(frame_ms, buttons);
    }
    // The second frame, without buttons, releases the pad, so the same button counts as newly
    // pressed the next time.
    void press(std::uint32_t button) {
        frame(button);
        frame();
    }
    void focus(Widget* screen, const std::string& name) {
        Widget* widget = GuiRuntime::find_widget(screen, name);
        // A failed ASSERT returns from this helper only; the test body goes on with the focus
        // where it was.
        ASSERT_NE(widget, nullptr) << name;
        runtime.set_focus(widget);
    }
    AgentModifyState& state(Widget* screen) {
        return *tovik::frontend_screens::agent_modify_state(*screen);
    }
    // The next screen is noticed by its request for its file, so the two calls that fetch files
    // are searched for CMDCENTR. The log isn't cleared in these tests, so a false result covers
    // everything since SetUp.
    bool left_for_command_center() const {
        for (const auto& call : host.calls)
            if (call.operation == "resource_lookup" || call.operation == "stream_open")
                for (const std::string& argument : call.arguments)
                    if (argument.find("CMDCENTR") != std::string::npos) return true;
        return false;
    }
    // Puts kind, title, message and value of each record into one string, such as "5
    // MC_ALERT/Leave without saving? 12", so that one comparison also covers the queue's length
    // and order. The last number is the value an answer sends back.
    std::vector<std::string> popups() const {
        std::vector<std::string> out;
        for (const GuiPopupRecord& p : runtime.popup_queue)
            out.push_back(std::to_string(p.kind) + " " + p.title + "/" + p.message + " " +
                          std::to_string(p.value));
        return out;
    }
};

TEST_F(AgentModifyTest, OpensOnTheChosenWorkingLookWithTheAgentsNameAndRank) {
    Widget* screen = open(tovik::test::male_fixture_block());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(runtime.working_slot, 0);  // -1 is read as slot 0 and stored back
    EXPECT_EQ(GuiRuntime::find_widget(screen, "value_agent")->text, "Bob");
    EXPECT_EQ(GuiRuntime::find_widget(screen, "value_rank")->text, "Agent");
    AgentModifyState& s = state(screen);
    // The first group button took the focus as the screen opened.
    EXPECT_EQ(s.group, 2);
    EXPECT_EQ(s.focus_on_group, 1);
    // The body group has the focus, so its shirt is shown while hairstyle, which belongs to the
    // head group, stays hidden.
    EXPECT_TRUE(GuiRuntime::find_widget(screen, "shirt")->has(kWidgetShown));
    EXPECT_FALSE(GuiRuntime::find_widget(screen, "hairstyle")->has(kWidgetShown));
    EXPECT_EQ(s.edit.sex, 1);
    Widget* figure = GuiRuntime::find_widget(screen, "playercharacter");
    EXPECT_EQ(figure->data.figure_owner, screen);
    EXPECT_EQ(runtime.repeat_buttons & 0xC, 0xCu);  // L1 and R1 repeat while awake
    // The whole list is compared, so an extra write or a different order fails just like a wrong
    // value.
    EXPECT_EQ(host.calls_of("profile_byte_store"),
              (std::vector<std::string>{"profile_byte_store(4096, 2920, 0)",
                                        "profile_byte_store(4096, 2930, 1)"}));
}

TEST_F(AgentModifyTest, WithoutTheAgentTextTheScreenReportsIt) {
    // Replaces the bytes SetUp stored under the same names; this has to happen before the screen
    // is loaded.
    serve("AGENTMOD", agent_modify_file(false));
    EXPECT_EQ(error_of([&] { open(tovik::test::male_fixture_block()); }),
              "gui runtime: unhosted AGENTMOD without its value_agent text (003435cc)");
}

TEST_F(AgentModifyTest, WithoutAPartCacheTheFactoryNamesIt) {
    // Swapped before opening, since the error is raised on the way to an open screen and not at
    // some later use of the cache.
    host.on_part_cache = [] { return static_cast<PartCache*>(nullptr); };
    EXPECT_EQ(error_of([&] { open(tovik::test::male_fixture_block()); }),
              "gui runtime: unhosted the front end's character part cache (0055dda0) (0022a220)");
}

TEST_F(AgentModifyTest, TriangleAfterOnlyMovingTheFocusLeavesAtOnce) {
    Widget* screen = open(tovik::test::male_fixture_block());
    ASSERT_NE(screen, nullptr);
    focus(screen, "head");
    focus(screen, "hairstyle");
    // Moving the focus leaves the look unedited, so there is nothing to ask about. This frame lets
    // the screen run once with the new focus before the button comes.
    frame();
    press(kPadTriangle);
    EXPECT_TRUE(popups().empty());
    EXPECT_TRUE(left_for_command_center());
}

TEST_F(AgentModifyTest, TriangleAfterAChangeAsksAndYesLeaves) {
    Widget* screen = open(tovik::test::male_fixture_block());
    ASSERT_NE(screen, nullptr);
    focus(screen, "head");
    focus(screen, "hairstyle");
    // R1 on hairstyle changes the look and sets edited. That is the difference from the test
    // before, and it makes Triangle ask first.
    press(kPadR1);
    EXPECT_EQ(state(screen).edit.edited, 1);
    EXPECT_EQ(GuiRuntime::find_widget(screen, "value_slot")->text, state(screen).edit.value_label);
    press(kPadTriangle);
    EXPECT_EQ(popups(), (std::vector<std::string>{"5 MC_ALERT/Leave without saving? 12"}));
    EXPECT_FALSE(left_for_command_center());
    // 12 is the value the question carried; sending it back tells the screen which question was
    // answered.
    runtime.send_message(nullptr, screen, kMsgPopupAnswered, 12, 0);
    EXPECT_TRUE(left_for_command_center());
}

TEST_F(AgentModifyTest, TheHeadGroupHidesTheBeardOfAFemaleAgentOnly) {
    struct Case {
        const char* label;
        Look look;
        bool beard_shown;
    };
    // Both looks are run because a beard button that is shown for everyone, or hidden for
    // everyone, would pass one of the cases.
    const Case cases[] = {
        {"male", tovik::test::male_fixture_block(), true},
        {"female", female_block(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Widget* screen = open(c.look);
        ASSERT_NE(screen, nullptr);
        Widget* beard = GuiRuntime::find_widget(screen, "beard");
        EXPECT_FALSE(beard->has(kWidgetShown));  // the groups start hidden
        focus(screen, "head");
        EXPECT_EQ(state(screen).group, 3);
        EXPECT_EQ(state(screen).focus_on_group, 1);
        EXPECT_EQ(beard->has(kWidgetShown), c.beard_shown);
        EXPECT_TRUE(GuiRuntime::find_widget(screen, "hairstyle")->has(kWidgetShown));
        // Focusing a group shows the categories of that group, so those of the tattoos stay
        // hidden.
        EXPECT_FALSE(GuiRuntime::find_widget(screen, "leftarm")->has(kWidgetShown));
        // One runtime serves both cases, so the screen is released and a frame is run before the
        // next look is opened.
        runtime.release_screen(screen);
        frame();
    }
}

TEST_F(AgentModifyTest, TheTattooGroupIsMarkedExactlyWhenATattooSlotHoldsAPart) {
    struct Case {
        const char* tattoo;
        bool marked;
    };
    // The first look does hold a TATT1 pair, but a blank one, so the presence of a pair alone must
    // not mark the group. The second names a real part.
    const Case cases[] = {{"_TATT1BLA_NONE0", false}, {"_TATT1AAA_ANC_0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tattoo);
        Look look = tovik::test::block_of(
            {{"1HEAD_AAA5FACE0", "_HEAD_AAA5SKIN0"}, {c.tattoo, c.tattoo}}, "_MAKE_XXX_RED_0");
        Widget* screen = open(look);
        ASSERT_NE(screen, nullptr);
        // The mark is the enabled flag, and it has to be on the group button and on the category
        // that holds the part. The look has no patch pair, so patches stays unmarked.
        EXPECT_EQ(GuiRuntime::find_widget(screen, "tattoos")->has(kWidgetEnabled), c.marked);
        EXPECT_EQ(GuiRuntime::find_widget(screen, "leftarm")->has(kWidgetEnabled), c.marked);
        EXPECT_FALSE(GuiRuntime::find_widget(screen, "patches")->has(kWidgetEnabled));
        runtime.release_screen(screen);
        frame();
    }
}

TEST_F(AgentModifyTest, ThePatchPreviewShowsAwardPatchesWithTheirNames) {
    struct Case {
        const char* texture;
        const char* picture;
        std::int32_t set;
        const char* name;  // empty: hidden
    };
    // Counting from 0, character 10 is a digit for an award patch, character 11 names the award
    // list and the award number follows. In _PATC1IPC_1203_ character 13 is a digit too, so the
    // number is 03: list row 3 - 1 = 2, Medal C, while the picture's file name keeps the leading
    // zero. Award pictures are expected with source 1, plain patches with source 0 and a hidden
    // name.
    const Case cases[] = {
        // Character 13 not a digit: one award digit, award 5 - 1 of the medals.
        {"_PATC1IPC_125-0", "1_2_5S.TDX", 1, "Medal E"},
        {"_PATC1IPC_1203_", "1_2_03S.TDX", 1, "Medal C"},
        // No row 8 in the medals: the name is missing.
        {"_PATC1IPC_129-0", "1_2_9S.TDX", 1, "missing string"},
        // Character 10 "B": a plain patch.
        {"_PATC1IPC_B25-0", "_PATC1IPC_B25-0.TDX", 0, ""},
        {"_PATC1AAA_PA010", "_PATC1AAA_PA010.TDX", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture);
        // Each case adds a texture key of its own, so the cache starts afresh and holds none from
        // the case before.
        cache = tovik::test::modify_fixture_cache();
        cache.texture_keys.push_back(tovik::test::key_bytes(c.texture));
        // The count is a field apart from the vector and has to be brought up to date by hand
        // after the key is added.
        cache.texture_key_count = cache.texture_keys.size();
        Look look = tovik::test::block_of(
            {{"1HEAD_AAA5FACE0", "_HEAD_AAA5SKIN0"}, {"1PATC1AAA_PA010", c.texture}},
            "_MAKE_XXX_RED_0");
        Widget* screen = open(look);
        ASSERT_NE(screen, nullptr);
        // The group is focused first and its category second, the order in which the pad would
        // reach them. On the category focus_on_group drops to 0, and the preview shows that
        // category's patch.
        focus(screen, "patches");
        Widget* picture = GuiRuntime::find_widget(screen, "bitmap_preview");
        Widget* name = GuiRuntime::find_widget(screen, "value_name");
        focus(screen, "leftarm2");
        EXPECT_EQ(state(screen).focus_on_group, 0);
        // Asserted, not just expected, because the lines below dereference the bitmap.
        ASSERT_NE(picture->data.bitmap, nullptr);
        EXPECT_EQ(picture->data.bitmap->file, c.picture);
        EXPECT_EQ(picture->data.bitmap->source, c.set);
        EXPECT_TRUE(picture->has(kWidgetShown));
        EXPECT_EQ(name->text, c.name);
        EXPECT_EQ(name->has(kWidgetShown), std::string(c.name) != "");
        runtime.release_screen(screen);
        frame();
    }
}

TEST_F(AgentModifyTest, SquareStoresTheCompactedLookAndSavesTheAgent) {
    // With the agent's card id equal to that of the card present, Square saves at once and doesn't
    // ask about another card.
    runtime.agent_card_id = card.id;
    host.on_agent_save_size = [](std::uint32_t) { return 16000; };
    host.on_profile_word = [](std::uint32_t, std::int32_t) { return 3; };
    host.on_profile_string = [](std::uint32_t, std::int32_t) { return std::string("Bob"); };
    Widget* screen = open(tovik::test::male_fixture_block());
    ASSERT_NE(screen, nullptr);
    // Copied before the press, to be compared with what gets stored: the blank pair is still in
    // this copy, so the two must differ.
    const gui::AppearanceBlock edited = state(screen).edit.block.bytes;
    press(kPadSquare);
    ASSERT_EQ(stored.size(), 1u);
    // The blank tattoo pair is gone; the pairs after it moved down.
    tovik::AppearanceBlock compact;
    compact.bytes = stored[0];
    EXPECT_EQ(tovik::find_category_pair(compact, "TATT1"), -1);
    EXPECT_NE(tovik::find_category_pair(compact, "PATC1"), -1);
    EXPECT_NE(stored[0], edited);
    // The working look has to follow the stored one; otherwise the runtime would go on with the
    // blank pair still in it.
    EXPECT_EQ(runtime.working_appearance[0], stored[0]);
    EXPECT_EQ(state(screen).save.mode, 1);
    EXPECT_NE(std::find(card.events.begin(), card.events.end(), "save"), card.events.end());
    EXPECT_EQ(host.calls_of("lobby_agent_updated").size(), 1u);
    EXPECT_TRUE(left_for_command_center());  // the finished save goes on
}

TEST_F(AgentModifyTest, AnotherCardAsksAndYesSavesAfterCheckingTheCard) {
    // The agent belongs to card 7 while card 9 is present, so Square has to ask before anything is
    // written.
    runtime.agent_card_id = 7;
    card.id = 9;
    host.on_agent_save_size = [](std::uint32_t) { return 16000; };
    host.on_profile_word = [](std::uint32_t, std::int32_t) { return 3; };
    host.on_profile_string = [](std::uint32_t, std::int32_t) { return std::string("Bob"); };
    Widget* screen = open(tovik::test::male_fixture_block());
    ASSERT_NE(screen, nullptr);
    press(kPadSquare);
    EXPECT_EQ(popups(), (std::vector<std::string>{"5 MC_ALERT/MC_WRONGCARD 5"}));
    // Nothing may be written while the question is still open.
    EXPECT_EQ(std::find(card.events.begin(), card.events.end(), "save"), card.events.end());
    // Yes re-reads the card and checks it (in, formatted, with its folder):
    // the agent is saved to this card, which is its card from now on.
    runtime.send_message(nullptr, screen, kMsgPopupAnswered, 5, 0);
    EXPECT_NE(std::find(card.events.begin(), card.events.end(), "save"), card.events.end());
    EXPECT_EQ(runtime.agent_card_id, 9);
    EXPECT_TRUE(left_for_command_center());
}

TEST_F(AgentModifyTest, L2AndR2TurnTheFigureOnlyWhileTheCameraRests) {
    Widget* screen = open(tovik::test::male_fixture_block());
    ASSERT_NE(screen, nullptr);
    AgentModifyState& s = state(screen);
    // At 0 the camera rests and the pad turns the figure; at 1, further down, the camera glides
    // and the pad is ignored.
    s.edit.category_changed = 0;
    s.camera.angle_z = 3.0f;
    // A whole second turns half a turn: past π the yaw wraps to the other side.
    frames.frame_at(frame_ms += 100, kPadL2, 1.0f);
    // 3.0 + π is about 6.14, and less 2π that is about -0.14. The sum is written in steps because
    // EXPECT_EQ demands the same float rounding as in the screen.
    const float wrapped = (3.0f + 3.1415927f) - 6.2831855f;
    EXPECT_EQ(s.camera.angle_z, wrapped);
    frames.frame_at(frame_ms += 100, kPadR2, 1.0f);
    // R2 turns the other way: -0.14 - π is about -3.28, which lies below -π, so 2π is added and
    // the yaw is back near 3.0.
    EXPECT_EQ(s.camera.angle_z, wrapped - 3.1415927f + 6.2831855f);
    frames.frame_at(frame_ms += 100, kPadL2 | kPadR2, 1.0f);  // both: only the wrap steps
    EXPECT_GE(s.camera.angle_z, -3.1415927f);
    EXPECT_LE(s.camera.angle_z, 3.1415927f);
    // The figure has a camera array of its own, so the yaw of the screen's state must have arrived
    // there by the end of the frame.
    EXPECT_EQ(s.figure.camera[11], s.camera.angle_z);

    // While the camera glides the pad does not turn it: the frame moves the
    // camera exactly as the glide alone does.
    s.edit.category_changed = 1;
    // A copy of the camera, moved by approach_camera with a counter of its own, gives the glide
    // without the pad. It must be taken before the frame, which moves the real one.
    AgentCameraPreset expected = s.camera;
    std::int32_t counter = 1;
    cache.approach_camera(expected, counter, {}, 0, true, 0x003428d0);
    frames.frame_at(frame_ms += 100, kPadL2, 1.0f);
    EXPECT_EQ(s.camera, expected);
}

}  // namespace agent_modify_screen_test
