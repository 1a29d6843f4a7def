/*
 * Runs the agent create screen, and the save screen that follows it, frame by frame against a
 * recording host and a scripted card. SetUp installs the callbacks, packs the fixture layouts and
 * creates the message box; each test then opens a screen, moves the focus, presses pad buttons and
 * checks the edit state, the stored looks and the host calls. The fixture's name string stands at
 * the centre, because finishing with an empty name leads through the keyboard while a filled one
 * stores the look at once. Time moves only through frame(), so the number of updates a screen has
 * seen is under the test's control.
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

namespace agent_create_screen_test {

using namespace tovik;
using namespace tovik::gui;
using tovik::frontend_screens::AgentCreateState;
using tovik::test::error_of;
using tovik::test::node;
using tovik::test::NodeSpec;

// The categories become children of the button, which is what makes the entry a group that Right
// can enter.
NodeSpec group_button(const std::string& name, const std::vector<std::string>& categories) {
    NodeSpec button = node("GuiButtonWidget", name);
    for (const std::string& category : categories)
        button.children.push_back(node("GuiButtonWidget", category));
    return button;
}

// The create screen's file: the five top-level entries under
// "createagent_grp", the texts and the figure.
NodeSpec agent_create_file() {
    NodeSpec root = node("GuiWidget", "agentnew");
    NodeSpec groups = node("GuiWidget", "createagent_grp");
    // The order of the children gives the group numbers that the tests expect: gender is 0,
    // randomize is 1 and head is 3, so a new entry put in between would shift them.
    groups.children = {node("GuiButtonWidget", "gender"), node("GuiButtonWidget", "randomize"),
                       group_button("body", {"bodyshape", "skintone"}),
                       group_button("head", {"face", "hairstyle", "beard"}),
                       node("GuiButtonWidget", "agentname")};
    root.children.push_back(groups);
    root.children.push_back(node("GuiTextWidget", "value_slot"));
    root.children.push_back(node("GuiTextWidget", "value_agent_name"));
    root.children.push_back(node("GuiWidget", "selectindicator"));
    root.children.push_back(node("GuiCharacterDisplay", "playercharacter"));
    return root;
}

// The buttons are named by their slot digit, so pressing the one called "3" is expected to save to
// slot 3.
NodeSpec agent_save_file() {
    NodeSpec root = node("GuiWidget", "agentsave");
    for (const char* slot : {"0", "1", "2", "3", "4", "5", "6", "7"})
        root.children.push_back(node("GuiButtonWidget", slot));
    root.children.push_back(node("GuiTextWidget", "menutitle"));
    return root;
}

// The default bodies as the disc describes them.
std::string male_description() {
    // Five pairs, which is where the factor 5 in the byte comparison of the first test comes from.
    return tovik::test::look_description({{"1NECK_AAA_NONE0", "_NECK_AAA5SKIN0"},
                                          {"1HEAD_AAA5FACE0", "_HEAD_AAA5SKIN0"},
                                          {"1HAIR_AAA_CUT10", "_HAIR_AAA_RED_0"},
                                          {"1EYE-_AAA_NONE0", "_EYE-_AAA_BLUE0"},
                                          {"1BEAR_AAA_FULL0", "_BEAR_AAA_BRN_0"}},
                                         "_MAKE_XXX_NONE0");
}
std::string female_description() {
    // Four pairs, one fewer than the male body because no beard is listed, and an explicit last
    // list where the male body relies on the helper's default.
    return tovik::test::look_description({{"2NECK_AAA_NONE0", "_NECK_AAA3SKIN0"},
                                          {"2HEAD_AAA3FACE0", "_HEAD_AAA3SKIN0"},
                                          {"2HAIR_AAA_CUT10", "_HAIR_AAA_BLUE0"},
                                          {"2EYE-_AAA_NONE0", "_EYE-_AAA_GRN_0"}},
                                         "_MAKE_XXX_RED_0",
                                         {"BONE_MAN", "SHAPE_BASE", "1HARD_BOD_DEFA0", "FEMALE.SKEL"});
}

// Copies the characters only; no terminating zero is added.
std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// GoogleTest builds a new fixture for each test, so the name, the stored looks and the clock start
// out fresh. The host and the handlers are declared before the runtime, and the runtime before the
// frame driver, since each is built from the ones above it.
struct AgentCreateTest : ::testing::Test {
    tovik::test::RecordingGuiHost host;
    FrontendScreenHandlers handlers;
    GuiRuntime runtime{host, &handlers};
    tovik::test::GuiFrameDriver frames{runtime};
    tovik::test::ScriptedCard card;
    AgentPartCache cache = tovik::test::create_fixture_cache();
    // One entry per store call, so its size tells whether the creation was finished and how often.
    std::vector<gui::AppearanceBlock> stored;
    // Serves as the agent's name for reads and renames alike. Empty means not named yet, and a
    // test can fill it before opening to skip the keyboard.
    std::string name;
    std::uint32_t frame_ms = 0;

    void SetUp() override {
        tovik::frontend_screens::register_agent_edit_screens(handlers);
        tovik::test::add_card_strings(host);
        host.strings.insert({{"MB_OK", "OK"}, {"MB_Yes", "Yes"}, {"MB_No", "No"},
                             {"SetAgentName", "Name your agent"},
                             {"MC_SAVETITLE", "Save agent"},
                             {"MC_EMPTY", "Empty"}, {"MC_CORRUPT", "Corrupt"}});
        card.attach(host, runtime);
        // The two body paths must match exactly; for other paths the answer is an empty file.
        host.on_read_disc_file = [](const std::string& path) {
            if (path == "GAMEDATA\\FRONTEND\\MALE.SKL") return bytes_of(male_description());
            if (path == "GAMEDATA\\FRONTEND\\FEMALE.SKL") return bytes_of(female_description());
            return std::vector<std::uint8_t>{};
        };
        host.on_part_cache = [this] { return &cache; };
        host.on_locked_parts = [](std::uint32_t) { return std::vector<std::string>{}; };
        host.on_current_agent = [] { return GuiHost::kLoadedAgent; };
        // The optional is filled even when the name is empty, so the screen sees an agent without
        // a name and not a missing agent.
        host.on_profile_agent_name = [this](std::uint32_t) { return std::optional<std::string>(name); };
        host.on_rename_agent = [this](std::uint32_t, const std::string& text) { name = text; };
        host.on_profile_byte_store = [](std::uint32_t, std::int32_t, std::int32_t) {};
        host.on_profile_word_store = [](std::uint32_t, std::int32_t, std::int32_t) {};
        host.on_profile_string = [this](std::uint32_t, std::int32_t) { return name; };
        host.on_profile_word = [](std::uint32_t, std::int32_t) { return 0; };
        host.on_agent_save_size = [](std::uint32_t) { return 16000; };
        host.on_card_has_agents = [] { return false; };
        host.on_world_pending_clear = [] {};
        host.on_store_appearance = [this](std::uint32_t, const gui::AppearanceBlock& block,
                                          const AgentRecordBytes&) { stored.push_back(block); };
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{16}; };
        host.on_world_fader = [](std::int32_t) {};
        runtime.native_screens = true;
        runtime.char_map.loaded = true;
        runtime.char_map.count = 95;
        serve("msgbox", tovik::test::message_box_file());
        runtime.message_box = runtime.create_screen("GuiMessageBox", std::string("msgbox"));
        // The box is not opened through open(), so its buttons have to be marked here.
        focusable_buttons(*runtime.message_box);
        serve("AGENTNEW", agent_create_file());
        serve("AGENTOPN", agent_save_file());
        serve("KEYBOARD", tovik::test::keyboard_file());
    }
    void serve(const std::string& file, const NodeSpec& root) {
        // The same bytes are filed under the bare name and under the name with ".GUI", so a
        // request in either form finds them.
        host.files[file] = host.files[file + ".GUI"] = tovik::test::gui_bytes(root);
    }
    // Walks the whole tree, because the category buttons sit inside the group buttons and need the
    // flag as well. Type 2 is the button type.
    static void focusable_buttons(Widget& widget) {
        if (widget.type == 2) widget.flags |= kWidgetFocusable;
        for (Widget* child : widget.children) focusable_buttons(*child);
    }
    // The flags must be set between loading and activation: activation gives the focus to the
    // first entry, and the first test expects that to be "gender".
    Widget* open() {
        Widget* screen = runtime.load_screen("GuiAgentCreate", std::string("AGENTNEW"));
        if (!screen) return nullptr;
        focusable_buttons(*screen);
        runtime.activate_screen(screen, 0);
        return screen;
    }
    // Moves the clock on by 100 ms before it drives the frame, so the first frame runs at 100 and
    // no two frames share a time.
    void frame(std::uint32_t buttons = 0) {
        frame_ms += 100;
        frames.frame_at(frame_ms, buttons);
    }
    // The second frame has no button down and so releases the first, which lets the same button
    // count as a new press next time. A press therefore costs two updates.
    void press(std::uint32_t button) {
        frame(button);
        frame();
    }
    // A failed ASSERT here leaves only this helper; the calling test carries on with the focus
    // unchanged.
    void focus(Widget* screen, const std::string& widget_name) {
        Widget* widget = GuiRuntime::find_widget(screen, widget_name);
        ASSERT_NE(widget, nullptr) << widget_name;
        runtime.set_focus(widget);
    }
    // Only valid for a create screen, as the result of the lookup is dereferenced unchecked.
    AgentCreateState& state(Widget* screen) {
        return *tovik::frontend_screens::agent_create_state(*screen);
    }
    // The canvas's last child is taken as the topmost screen; null when the canvas is empty.
    Widget* top() const {
        return runtime.canvas.children.empty() ? nullptr : runtime.canvas.children.back();
    }
    // Types a name into the open keyboard and accepts it.
    void type_name(const std::string& text) {
        Widget* keyboard = top();
        ASSERT_NE(keyboard, nullptr);
        ASSERT_EQ(keyboard->type, 7);
        Widget* edit = GuiRuntime::find_widget(keyboard, "editbox2");
        ASSERT_NE(edit, nullptr);
        // The text goes in through the edit box's insert routine and is accepted by finishing the
        // keyboard, so the create screen gets its reply by the normal path.
        runtime.text_edit_insert(*edit, text);
        runtime.keyboard_finish(*keyboard, true);
    }
    // Searches the recorded lookups and stream opens for the name as a part of any argument. Calls
    // from before the step under test count too, so clear host.calls first if the file may already
    // have been requested.
    bool screen_requested(const std::string& file) const {
        for (const auto& call : host.calls)
            if (call.operation == "resource_lookup" || call.operation == "stream_open")
                for (const std::string& argument : call.arguments)
                    if (argument.find(file) != std::string::npos) return true;
        return false;
    }
    // Formats the runtime's popup queue as kind, title, message and reply value, for example "4
    // MC_ALERT/MC_NOCARDCONT 3".
    std::vector<std::string> popups() const {
        std::vector<std::string> out;
        for (const GuiPopupRecord& p : runtime.popup_queue)
            out.push_back(std::to_string(p.kind) + " " + p.title + "/" + p.message + " " +
                          std::to_string(p.value));
        return out;
    }
};

TEST_F(AgentCreateTest, TheDefaultBodiesFillTheWorkingSlotsWhereThePackerWrote) {
    // A byte past the packed looks keeps what the slot held.
    runtime.working_appearance[1][1087] = 0x5A;
    // Starts on the other slot, so the 0 expected below proves that opening the screen resets it.
    runtime.working_slot = 1;
    Widget* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(runtime.working_slot, 0);
    // Each call to male_description() makes its own temporary string. Both last until the end of
    // this full expression, so the pointer stays valid for the whole packing call.
    const AppearancePacking male = pack_appearance(
        reinterpret_cast<const std::uint8_t*>(male_description().data()), male_description().size());
    // 64 + 32 * 5 is 224 bytes; what follows in the slot is not compared, because the screen
    // leaves bytes past the packed look as they were.
    EXPECT_EQ(std::memcmp(runtime.working_appearance[0].data(), male.block.bytes.data(), 64 + 32 * 5), 0);
    EXPECT_EQ(runtime.working_appearance[1][1087], 0x5A);
    AgentCreateState& s = state(screen);
    // Record 0 is the male body with sex 1 and record 1 the female body with sex 0.
    EXPECT_EQ(s.edit.records[0].sex, 1);
    EXPECT_EQ(s.edit.records[1].sex, 0);
    EXPECT_EQ(GuiRuntime::find_widget(screen, "playercharacter")->data.figure_owner, screen);
    // The screen's first entry took the focus: "gender".
    EXPECT_EQ(s.group, 0);
    EXPECT_EQ(s.focus_on_group, 1);
}

TEST_F(AgentCreateTest, CreatingAnAgentEndsInTheSaveOfSlotThree) {
    Widget* screen = open();
    ASSERT_NE(screen, nullptr);
    AgentCreateState& s = state(screen);
    // Sex: the female body.
    focus(screen, "gender");
    // R1 steps the focused entry to its next value, here from the male record to the female one.
    press(kPadR1);
    EXPECT_EQ(s.edit.current_record, 1);
    EXPECT_EQ(s.edit.sex, 0);
    // A random look, stepped to in the randomize entry.
    frame();
    focus(screen, "randomize");
    EXPECT_EQ(s.group, 1);
    press(kPadR1);
    // Copied now, because the screen goes on to the save screen before the stored look is compared
    // with it.
    const gui::AppearanceBlock look = s.edit.current().block.bytes;
    // Square without a name opens the keyboard; the typed name finishes.
    press(kPadSquare);
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->type, 7);
    // Asking for the name must not store anything; the look is stored only once the name has been
    // accepted.
    EXPECT_TRUE(stored.empty());
    type_name("Nova");
    EXPECT_EQ(name, "Nova");
    ASSERT_EQ(stored.size(), 1u);
    // What reaches the agent is the compacted form of the edited block, not the block as it was
    // edited, and the working slot ends up with the same bytes.
    EXPECT_EQ(stored[0], frontend_screens::compact_edited_block(look));
    EXPECT_EQ(runtime.working_appearance[0], stored[0]);
    EXPECT_EQ(host.calls_of("profile_word_store"),
              (std::vector<std::string>{"profile_word_store(4096, 2460, -1)",
                                        "profile_word_store(4096, 2464, -1)"}));
    // With a card the save screen follows; slot 3 saves the new agent there.
    Widget* save = top();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->type, 34);
    EXPECT_EQ(GuiRuntime::find_widget(save, "menutitle")->text, "Save agent");
    // Sends the press of the slot button straight to the save screen, so neither focus nor a frame
    // is needed for it.
    runtime.send_message(GuiRuntime::find_widget(save, "3"), save, kMsgPressed, 0, 0);
    EXPECT_EQ(save->data.agent_save->save.slot, 3);
    EXPECT_NE(std::find(card.events.begin(), card.events.end(), "create 3 0"), card.events.end());
    EXPECT_TRUE(screen_requested("onoffsel"));  // the finished save goes on
}

TEST_F(AgentCreateTest, WithoutACardYesCreatesTheAgentWithoutOne) {
    card.present = false;
    // Changing the card is not enough; the refresh passes the new state on to the runtime before
    // the screen opens.
    card.refresh(runtime);
    name = "Nova";
    Widget* screen = open();
    ASSERT_NE(screen, nullptr);
    // One update has to run before Square, since the expected card state is copied there and
    // decides between the save screen and the question.
    frame();
    EXPECT_EQ(runtime.card_expected, 0);  // the update copies the card status
    press(kPadSquare);  // named already: finishes at once
    // The look is already stored when the question appears; only creating the agent waits for the
    // answer.
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(popups(), (std::vector<std::string>{"4 MC_ALERT/MC_NOCARDCONT 3"}));
    // Given a card number first, so that the -1 checked below must have been written by the Yes.
    runtime.agent_card_id = 7;
    // 3 is the value carried by the popup above, and answers it with Yes.
    runtime.send_message(nullptr, screen, kMsgPopupAnswered, 3, 0);
    EXPECT_EQ(host.calls_of("agent_create"),
              (std::vector<std::string>{"agent_create(4096, 0, 1)"}));
    EXPECT_EQ(runtime.agent_card_id, -1);
    EXPECT_TRUE(screen_requested("onoffsel"));
}

TEST_F(AgentCreateTest, RightOnGenderOrRandomizeDoesNothing) {
    Widget* screen = open();
    ASSERT_NE(screen, nullptr);
    for (const char* entry : {"gender", "randomize"}) {
        SCOPED_TRACE(entry);
        focus(screen, entry);
        // Cleared after the focus change, so that only what the press causes is counted.
        host.calls.clear();
        press(kPadRight);
        EXPECT_TRUE(host.calls_of("play_widget_sound").empty());
        EXPECT_EQ(top(), screen);
    }
    // On "body" it answers with the interface sound and enters the group.
    focus(screen, "body");
    host.calls.clear();
    press(kPadRight);
    EXPECT_FALSE(host.calls_of("play_widget_sound").empty());
    // The mark goes from 1 to 0 as the focus moves from the group entry to its first category.
    EXPECT_EQ(state(screen).focus_on_group, 0);
    EXPECT_EQ(runtime.focused(), GuiRuntime::find_widget(screen, "bodyshape"));
    // On "agentname" it opens the keyboard with reply 1: an empty answer
    // leaves the name as it was.
    focus(screen, "agentname");
    press(kPadRight);
    ASSERT_EQ(top()->type, 7);
    // Three spaces count as an empty answer. Unlike the keyboard opened by Square, this one only
    // edits the name, so nothing is stored either.
    type_name("   ");
    EXPECT_EQ(name, "");
    EXPECT_TRUE(stored.empty());
}

TEST_F(AgentCreateTest, TheRandomLookFollowsTheUpdateCount) {
    // Opens a new screen, runs the given number of updates and returns the random look waiting in
    // record 3. The frames are driven without buttons because press() would add two updates of its
    // own.
    const auto look_after = [&](int updates) {
        Widget* screen = open();
        for (int i = 0; i < updates; ++i) frame();
        // The count starts again from 0 with each opened screen and rises by one per frame.
        EXPECT_EQ(state(screen).update_count, updates);
        focus(screen, "randomize");
        // Copied before the release, because the state belongs to the screen.
        const gui::AppearanceBlock alternate = state(screen).edit.records[3].block.bytes;
        runtime.release_screen(screen);
        frame();
        return alternate;
    };
    const gui::AppearanceBlock first = look_after(2);
    // The clock has moved on between the two runs, so equal looks show that the update count
    // decides and not the time.
    EXPECT_EQ(look_after(2), first);
    EXPECT_NE(look_after(5), first);
}

TEST_F(AgentCreateTest, AKeyboardReplyFromAnotherWidgetIsReported) {
    Widget* screen = open();
    ASSERT_NE(screen, nullptr);
    // Reply 2 is handled as a keyboard's answer, so a null sender is reported as an error and no
    // text is read.
    EXPECT_EQ(error_of([&] { runtime.send_message(nullptr, screen, kMsgPopupAnswered, 2, 0); }),
              "gui runtime: unhosted a keyboard reply from a widget not a GuiKeyboard (0028bbe0)");
}

TEST_F(AgentCreateTest, TheHeadGroupHidesTheBeardOfTheFemaleBody) {
    Widget* screen = open();
    ASSERT_NE(screen, nullptr);
    Widget* beard = GuiRuntime::find_widget(screen, "beard");
    focus(screen, "head");
    EXPECT_TRUE(beard->has(kWidgetShown));
    focus(screen, "gender");
    press(kPadR1);
    // The beard is checked only after the focus has come back to the head group, because that is
    // when its visibility is settled for the current sex.
    focus(screen, "head");
    EXPECT_FALSE(beard->has(kWidgetShown));
    EXPECT_EQ(state(screen).group, 3);
}

TEST_F(AgentCreateTest, TriangleOnTheSaveScreenGoesBackToTheCreateScreen) {
    // The save screen is loaded directly, with no create screen before it, and the calls are
    // cleared below, so a request for AGENTNEW can only come from the Triangle press.
    Widget* save = runtime.load_screen("GuiAgentSave", std::string("AGENTOPN"));
    ASSERT_NE(save, nullptr);
    runtime.activate_screen(save, 0);
    host.calls.clear();
    press(kPadTriangle);
    EXPECT_TRUE(screen_requested("AGENTNEW"));
}

}  // namespace agent_create_screen_test
