/*
 * Drives the agent save flow against a scripted memory card and compares the exact order of
 * popups, card steps and closes. A test sets up the card and calls start(), which runs the flow
 * until it ends or a popup needs a reply, and then feeds that reply through answer(). The steps
 * collect in card.events, the result in the owner's `saved`, and runtime.card_owner shows whether
 * the flow still holds the card. Later tests cover widgets of other types, flow errors, renaming
 * and what is told of a finished save.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "gui_runtime.h"
#include "recording_gui_host.h"
#include "scripted_card.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::RecordingGuiHost;
using tovik::test::ScriptedCard;

// Finished saves below store 0 or 1, so finding this value still in place shows that no result was
// stored.
constexpr std::uint8_t kNotFinished = 0xEE;

// A save owned by an options screen, whose record keeps the result of the
// last finished save; the agent is Bob in slot 3 of card 7.
struct CardSaveTest : ::testing::Test {
    RecordingGuiHost host;
    FrontendScreenHandlers handlers;
    // Built from the two members above, so it must be declared after them; it is also destroyed
    // before them.
    GuiRuntime runtime{host, &handlers};
    ScriptedCard card;
    Widget* owner = nullptr;

    void SetUp() override {
        tovik::test::add_card_strings(host);
        card.attach(host, runtime);
        host.on_current_agent = [] { return GuiHost::kLoadedAgent; };
        // Offset 4 answers the agent's slot, 3. Other offsets give -1, and the "?" below does the
        // same for names, so a read at another offset shows up in the results.
        host.on_profile_word = [](std::uint32_t, std::int32_t offset) {
            return offset == 4 ? 3 : -1;
        };
        host.on_profile_string = [](std::uint32_t, std::int32_t offset) {
            return offset == 2220 ? std::string("Bob") : std::string("?");
        };
        host.on_host_screen_release = [](Widget*) { return true; };
        runtime.char_map.loaded = true;
        runtime.char_map.count = 95;
        runtime.agent_card_id = 7;
        // Type 16 is the options screen, whose game_options record holds both the flow's state and
        // the result.
        owner = &widget_factory_by_id(runtime, 16);
        owner->name = "options";
        owner->data.game_options->saved = kNotFinished;
    }
    SaveFlowState& save() { return owner->data.game_options->save; }
    std::uint8_t saved() const { return owner->data.game_options->saved; }
    // Modes as the cases below use them: 0 saves into a slot, 1 is the agent's own save, 2 the
    // automatic one, 3 a rename and 4 the options file. Mode and slot must be in the record before
    // save_start, which is given only the owner.
    void start(std::uint8_t mode) {
        save().mode = mode;
        save().slot = 3;
        runtime.save_start(*owner);
    }
    // `reply` is the last number of the popup event being answered, such as 1 for "popup 5
    // MC_ALERT/MC_OVERWRITE 1". Clearing the events first leaves just what the answer caused.
    bool answer(std::uint16_t message, std::int32_t reply) {
        card.events.clear();
        return runtime.save_widget_event(*owner, nullptr, message, reply, 0);
    }
};

TEST_F(CardSaveTest, EachCardShowsItsPopup) {
    // In these traces "close N" names the popups in the order they were opened on this card,
    // counted from 0, and "close -2" appears when none was open. `saved` is 1 after a save, 0
    // after finishing without one, and kNotFinished while a popup waits.
    struct Case {
        const char* what;
        std::uint8_t mode;
        ScriptedCard card;
        std::uint8_t card_expected;
        std::vector<std::string> events;
        std::uint8_t saved;
    };
    ScriptedCard none;
    none.present = false;
    ScriptedCard other = ScriptedCard{};
    other.id = 9;
    ScriptedCard blank;
    blank.formatted = false;
    blank.has_save_directory = false;
    ScriptedCard short_card;
    // Without a save directory a slot save needs 63 KB, so 62 is refused and 63 passes, with a
    // mkdir first. The bare card below does the same for the options file, which needs 48 and
    // finds 47.
    short_card.has_save_directory = false;
    short_card.free_kb = 62;
    ScriptedCard just_enough = short_card;
    just_enough.free_kb = 63;
    ScriptedCard amy;
    amy.entries = {"0a1O1[3", "ICON.SYS"};
    // These tests use this name as Bob's own file: it is written with "save" and no question,
    // while amy's entry leads to the overwrite popup.
    ScriptedCard bob;
    bob.entries = {"0b1Q1D3"};
    ScriptedCard failing = bob;
    failing.writes_work = false;
    ScriptedCard options;
    options.entries = {"QKV.CFG", "0b1Q1D3"};
    ScriptedCard bare;
    bare.has_save_directory = false;
    bare.free_kb = 47;
    // Comes before the write steps and is closed when they end. On a failed save the error popup
    // opens before this one closes.
    const std::string notice = "popup 0 MC_ALERT/MC_NOREMOVE 0";
    const Case cases[] = {
        {"no card, slot save", 0, none, 1, {"popup 5 MC_ALERT/MC_NOCARDCONT 3"}, kNotFinished},
        {"no card, own save", 1, none, 1, {"popup 5 MC_ALERT/MC_AUTONOCARD 3"}, kNotFinished},
        {"no card, rename", 3, none, 1, {"popup 5 MC_ALERT/MC_AUTONOCARD 3"}, kNotFinished},
        {"no card, options", 4, none, 1, {"popup 2 MC_ALERT/MC_OPTNOCARD 10"}, kNotFinished},
        {"no card, automatic, none expected", 2, none, 0, {}, 0},
        {"no card, automatic, one expected",
         2,
         none,
         1,
         {"popup 5 MC_ALERT/MC_AUTONOCARD 3"},
         kNotFinished},
        {"another card", 1, other, 1, {"popup 5 MC_ALERT/MC_WRONGCARD 5"}, kNotFinished},
        {"another card, slot save", 0, other, 1, {notice, "create 3 0", "close 0"}, 1},
        {"unformatted", 0, blank, 1, {"popup 5 MC_ALERT/MC_ASKFORMAT 0"}, kNotFinished},
        {"short of space",
         0,
         short_card,
         1,
         {"close -2", "popup 2 MC_ERROR/Needs 63 KB of 1000 7"},
         kNotFinished},
        {"just enough space", 0, just_enough, 1, {notice, "mkdir", "create 3 0", "close 0"}, 1},
        {"another agent in the slot", 0, amy, 1, {"popup 5 MC_ALERT/MC_OVERWRITE 1"}, kNotFinished},
        {"the agent's own file", 1, bob, 1, {notice, "save", "close 0"}, 1},
        {"a failed save",
         1,
         failing,
         1,
         {notice, "save", "popup 2 MC_ERROR/MC_BADSAVE 2", "close 0"},
         kNotFinished},
        {"a failed automatic save",
         2,
         failing,
         1,
         {notice, "save", "popup 4 MC_ERROR/MC_BADAUTOSAVE 2", "close 0"},
         kNotFinished},
        {"the options file", 4, options, 1, {"find QKV.CFG", notice, "options", "close 0"}, 1},
        {"options on a bare card",
         4,
         bare,
         1,
         {"find QKV.CFG", "close -2", "popup 2 MC_ERROR/Needs 48 KB of 1000 7"},
         kNotFinished},
    };
    for (const Case& c : cases) {
        card = c.card;
        card.attach(host, runtime);
        // For an automatic save with no card, 0 ends the flow silently with result 0, and 1 brings
        // up the popup.
        runtime.card_expected = c.card_expected;
        // The previous case may have tied the agent to card 9 or left a popup waiting with the
        // card held; these resets keep the cases independent.
        runtime.agent_card_id = 7;
        runtime.card_owner = 0;
        owner->data.game_options->saved = kNotFinished;
        save() = SaveFlowState{};
        start(c.mode);
        EXPECT_EQ(card.events, c.events) << c.what;
        EXPECT_EQ(saved(), c.saved) << c.what;
        // A finished save leaves the card free; one waiting for an answer holds it.
        const bool open = c.saved == kNotFinished;
        EXPECT_EQ(runtime.card_owner, open ? GuiRuntime::kCardOwnerSaveFlow : 0u) << c.what;
        // A successful save ties the agent to the card written, so "another card, slot save"
        // changes the id from 7 to 9.
        if (c.saved == 1) {
            EXPECT_EQ(runtime.agent_card_id, c.card.id) << c.what;
        }
    }
}

TEST_F(CardSaveTest, NestedFramesSeeTheSaveUnderWay) {
    card.entries = {"0b1Q1D3"};
    start(1);
    // Four frames around the card refresh, one around the write.
    EXPECT_EQ(card.wait_owners, std::vector<std::uint32_t>(5, GuiRuntime::kCardOwnerSaveFlow));
    EXPECT_EQ(saved(), 1);
    EXPECT_EQ(save().mode, 1);
    EXPECT_EQ(save().notice_shown, 1);
}

TEST_F(CardSaveTest, OverwritingRemovesTheOtherAgentsFile) {
    card.entries = {"0a1O1[3"};
    start(0);
    ASSERT_EQ(card.events, (std::vector<std::string>{"popup 5 MC_ALERT/MC_OVERWRITE 1"}));
    EXPECT_TRUE(answer(kMsgPopupAnswered, 1));
    // The other agent's file is removed only once the notice is up, and before the new one is
    // created.
    EXPECT_EQ(card.events, (std::vector<std::string>{"close 0", "popup 0 MC_ALERT/MC_NOREMOVE 0",
                                                     "remove 0a1O1[3", "create 3 0", "close 1"}));
    EXPECT_EQ(saved(), 1);

    // Declining cancels: the popup closes and the screen stays.
    card.entries = {"0a1O1[3"};
    owner->data.game_options->saved = kNotFinished;
    start(0);
    EXPECT_TRUE(answer(kMsgPopupDeclined, 1));
    EXPECT_EQ(card.events, (std::vector<std::string>{"close 2"}));
    EXPECT_EQ(saved(), kNotFinished);
}

TEST_F(CardSaveTest, FormattingThenSaving) {
    card.formatted = false;
    card.has_save_directory = false;
    start(0);
    EXPECT_TRUE(answer(kMsgPopupAnswered, 0));
    // One answer carries the flow through formatting, making the folder and creating the agent.
    // The question, the formatting notice and the saving notice are closed as 0, 1 and 2.
    EXPECT_EQ(card.events,
              (std::vector<std::string>{"close 0", "popup 0 MC_ALERT/MC_FORMATTING 0", "format",
                                        "close 1", "popup 0 MC_ALERT/MC_NOREMOVE 0", "mkdir",
                                        "create 3 0", "close 2"}));
    EXPECT_EQ(saved(), 1);

    struct Case {
        const char* what;
        bool format_works;
        bool make_directory_works;
        // Applied after the question is on screen: the card then reads as formatted, so the flow
        // must not format it and reports a change instead.
        bool formatted_meanwhile;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"the format fails",
         false,
         true,
         false,
         {"close 0", "popup 0 MC_ALERT/MC_FORMATTING 0", "format", "close 1",
          "popup 2 MC_ERROR/MC_BADFORMAT 2"}},
        {"the folder fails",
         true,
         false,
         false,
         {"close 0", "popup 0 MC_ALERT/MC_FORMATTING 0", "format", "close 1",
          "popup 0 MC_ALERT/MC_NOREMOVE 0", "mkdir", "close 2",
          "popup 2 MC_ERROR/MC_BADMAKEDIR 2"}},
        {"another card went in", true, true, true, {"close 0", "popup 2 MC_ERROR/MC_CARDCHANGE 8"}},
    };
    for (const Case& c : cases) {
        card = ScriptedCard{};
        card.formatted = false;
        card.has_save_directory = false;
        card.format_works = c.format_works;
        card.make_directory_works = c.make_directory_works;
        card.attach(host, runtime);
        save() = SaveFlowState{};
        start(0);
        if (c.formatted_meanwhile) runtime.card_formatted = 1;
        EXPECT_TRUE(answer(kMsgPopupAnswered, 0)) << c.what;
        EXPECT_EQ(card.events, c.events) << c.what;
    }
}

TEST_F(CardSaveTest, TheNoCardAnswers) {
    card.present = false;
    runtime.card_expected = 1;
    start(0);
    // Going on without a card creates the agent without saving it.
    EXPECT_TRUE(answer(kMsgPopupAnswered, 3));
    EXPECT_EQ(card.events, (std::vector<std::string>{"close 0", "create 3 1"}));
    EXPECT_EQ(saved(), 0);
    // The agent is now tied to no card and none is expected, so a later automatic save without a
    // card stays silent, as in the "none expected" case.
    EXPECT_EQ(runtime.agent_card_id, -1);
    EXPECT_EQ(runtime.card_expected, 0);
    EXPECT_EQ(runtime.card_owner, 0u);

    // Trying again after the card went in saves.
    owner->data.game_options->saved = kNotFinished;
    start(0);
    card.present = true;
    // In this popup the declined message means trying again, not cancelling: the flow looks at the
    // card anew and now finds it.
    EXPECT_TRUE(answer(kMsgPopupDeclined, 3));
    EXPECT_EQ(card.events, (std::vector<std::string>{"close 1", "popup 0 MC_ALERT/MC_NOREMOVE 0",
                                                     "create 3 0", "close 2"}));
    EXPECT_EQ(saved(), 1);

    // The options file without a card: OK finishes.
    card.present = false;
    owner->data.game_options->saved = kNotFinished;
    start(4);
    EXPECT_TRUE(answer(kMsgPopupAnswered, 10));
    EXPECT_TRUE(card.events.empty());
    EXPECT_EQ(saved(), 0);
}

TEST_F(CardSaveTest, TheWrongCardAndTheCancelledAutomaticSave) {
    card.id = 9;
    // Mode 1 insists on the agent's card, so id 9 brings up the wrong-card popup; answering it
    // checks the card again, and 7 matches.
    start(1);
    card.id = 7;  // the agent's card is back
    EXPECT_TRUE(answer(kMsgPopupAnswered, 5));
    EXPECT_EQ(card.events, (std::vector<std::string>{"close 0", "popup 0 MC_ALERT/MC_NOREMOVE 0",
                                                     "save", "close 1"}));
    EXPECT_EQ(saved(), 1);

    card.entries = {"0a1O1[3"};
    runtime.card_expected = 1;
    owner->data.game_options->saved = kNotFinished;
    // Declining the overwrite does not end an automatic save: a second popup follows, and its
    // answer finishes with 0. In a slot save the same refusal leaves `saved` untouched.
    start(2);
    EXPECT_TRUE(answer(kMsgPopupDeclined, 1));
    EXPECT_EQ(card.events,
              (std::vector<std::string>{"close 2", "popup 5 MC_ALERT/MC_CANCELSAVE 9"}));
    EXPECT_TRUE(answer(kMsgPopupAnswered, 9));
    EXPECT_EQ(card.events, (std::vector<std::string>{"close 3"}));
    EXPECT_EQ(saved(), 0);
    EXPECT_EQ(runtime.card_owner, 0u);
}

TEST_F(CardSaveTest, MessagesTheFlowDoesNotAnswer) {
    owner->flags |= kWidgetAwake | kWidgetReleaseWhenClosed;
    EXPECT_TRUE(runtime.save_widget_event(*owner, nullptr, kMsgSleepQuery, 0, 0));
    EXPECT_FALSE(owner->has(kWidgetAwake));
    EXPECT_TRUE(runtime.save_widget_event(*owner, nullptr, kMsgClosed, 0, 0));
    EXPECT_EQ(host.calls_of("host_screen_release").size(), 1u);
    // The cast is needed because ~ promotes the flag to int. With the flag cleared the same closed
    // message is left unhandled.
    owner->flags &= static_cast<std::uint16_t>(~kWidgetReleaseWhenClosed);
    EXPECT_FALSE(runtime.save_widget_event(*owner, nullptr, kMsgClosed, 0, 0));
    EXPECT_FALSE(runtime.save_widget_event(*owner, nullptr, kMsgPopupDeclined, 4, 0));
    EXPECT_TRUE(runtime.save_widget_event(*owner, nullptr, kMsgPopupAnswered, 4, 0));
    EXPECT_FALSE(runtime.save_widget_event(*owner, nullptr, kMsgFocusGained, 0, 0));
}

TEST_F(CardSaveTest, WidgetsWithoutASave) {
    Widget& load = widget_factory_by_id(runtime, 9);
    EXPECT_TRUE(runtime.save_widget_event(load, nullptr, kMsgPopupAnswered, 10, 0));
    EXPECT_TRUE(runtime.save_widget_event(load, nullptr, kMsgPopupAnswered, 4, 0));
    EXPECT_FALSE(runtime.save_widget_event(load, nullptr, kMsgPopupDeclined, 4, 0));
    Widget& plain = widget_factory_by_id(runtime, 0);
    struct Case {
        std::uint16_t message;
        std::int32_t kind;
        std::string error;
    };
    const Case cases[] = {
        {kMsgPopupDeclined, 0,
         "gui runtime: unhosted save-agent popup reply (event 0x1b) (00441d04)"},
        {kMsgPopupDeclined, 9,
         "gui runtime: unhosted save-agent popup reply (event 0x1b) (00441d04)"},
        {kMsgPopupAnswered, 7,
         "gui runtime: unhosted save-agent popup reply (event 0x1a) (00441df0)"},
        {kMsgPopupAnswered, 10, "gui runtime: unhosted vtable +5c of this save widget (00441a10)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            error_of([&] { runtime.save_widget_event(plain, nullptr, c.message, c.kind, 0); }),
            c.error);
    EXPECT_EQ(error_of([&] { runtime.save_start(plain); }),
              "gui runtime: unhosted the agent save flow of this widget (00441a10)");
    EXPECT_EQ(error_of([&] { runtime.save_flow(*owner, nullptr, {}); }),
              "gui runtime: the agent save flow was given no step to run.");
}

TEST_F(CardSaveTest, FlowErrors) {
    struct Case {
        const char* what;
        std::uint8_t mode;
        std::vector<std::string> entries;
        std::string nospace;
        std::int32_t free_kb;
        std::string missing;
        std::string error;
    };
    // The byte 0x80 has a literal of its own because "\x80a1" would read a1 as further hex digits.
    const Case cases[] = {
        {"mode 5", 5, {}, "x", 1000, "", "save flow: mode above 4 (no caller sets one)"},
        {"a high first byte",
         1,
         {"\x80"
          "a1"},
         "x",
         1000,
         "",
         "save flow: card file name starts with a byte >= 0x80"},
        {"a long space text",
         0,
         {},
         std::string(264, 'x'),
         0,
         "",
         "save flow: MC_NOSPACE text overruns its buffer"},
        {"a string the host lacks",
         0,
         {},
         "x",
         1000,
         "MC_ALERT",
         "gui runtime: unhosted a NULL string MC_ALERT in the save flow (003fdb50)"},
    };
    for (const Case& c : cases) {
        // Puts back the strings that the previous case replaced or erased.
        tovik::test::add_card_strings(host);
        host.strings["MC_NOSPACE"] = c.nospace;
        if (!c.missing.empty()) host.strings.erase(c.missing);
        card = ScriptedCard{};
        card.entries = c.entries;
        card.free_kb = c.free_kb;
        // Only the erased-string case gets an unformatted card: the format question needs
        // MC_ALERT, so the lookup fails at the first popup.
        card.formatted = c.missing.empty();
        card.attach(host, runtime);
        EXPECT_EQ(error_of([&] { start(c.mode); }), c.error) << c.what;
    }
    // A space text of 263 characters still fits.
    tovik::test::add_card_strings(host);
    // One character below the refused length of 264, so the two together pin the exact limit.
    host.strings["MC_NOSPACE"] = std::string(263, 'x');
    card = ScriptedCard{};
    card.free_kb = 0;
    card.attach(host, runtime);
    start(0);
    EXPECT_EQ(card.events.back(), "popup 2 MC_ERROR/" + std::string(263, 'x') + " 7");
}

TEST_F(CardSaveTest, RenamingKeepsTheOldNameToRecogniseItsFile) {
    // Logged into card.events, so that the rename's place before the card steps is checked too.
    host.on_rename_agent = [this](std::uint32_t, const std::string& name) {
        card.events.push_back("rename agent " + name);
    };
    card.entries = {"0b1Q1D3"};  // still under the old name
    SaveAgentFlow* seen = nullptr;
    runtime.save_flow(*owner, nullptr, [&](SaveAgentFlow& flow) {
        seen = &flow;
        flow.rename_step("Rob");
        return 0;
    });
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(card.events,
              (std::vector<std::string>{"rename agent Rob", "popup 0 MC_ALERT/MC_NOREMOVE 0",
                                        "save", "close 0"}));
    // The record keeps the name from before the rename, which matches the file still on the card;
    // the step above was therefore a plain "save" without an overwrite question.
    EXPECT_EQ(save().agent_name, "Bob");
    EXPECT_EQ(save().mode, 3);
}

TEST_F(CardSaveTest, FinishingGoesToTheOwnersClass) {
    std::vector<std::string> finished;
    // Type 32 widgets get their record from this handler, so it is set before the factory makes
    // one; save_state_of(modify) below points into that record.
    handlers.agent_modify_setup = [](GuiWidgetStore&, Widget& widget) {
        widget.data.agent_modify = std::make_unique<GuiAgentEditRecord>();
    };
    for (std::uint8_t type : {32, 34, 56, 57})
        handlers.types[type].save_finished = [&finished](GuiRuntime&, Widget& widget) {
            finished.push_back(widget.name);
        };
    for (std::uint8_t type : {32, 34, 56, 57}) {
        Widget& screen = widget_factory_by_id(runtime, type);
        screen.name = widget_class_name_of(type);
        runtime.save_finished(screen, 1);
    }
    EXPECT_EQ(finished, (std::vector<std::string>{"GuiAgentModify", "GuiAgentSave",
                                                  "GuiAccountLogin", "GuiOnlineOptions"}));
    // No handler was set for these types, and finishing them must still not be an error.
    for (std::uint8_t type : {9, 51, 52, 53, 58, 60, 61})
        EXPECT_NO_THROW(runtime.save_finished(widget_factory_by_id(runtime, type), 1)) << int(type);
    Widget& modify = widget_factory_by_id(runtime, 32);
    EXPECT_EQ(runtime.save_state_of(modify), &modify.data.agent_modify->save);
    EXPECT_EQ(runtime.save_state_of(*owner), &save());
    EXPECT_EQ(runtime.save_state_of(widget_factory_by_id(runtime, 2)), nullptr);
    // Made without a handler table, so finishing type 34 must fail and name the handler it needed.
    GuiRuntime bare{host};
    EXPECT_EQ(error_of([&] { bare.save_finished(widget_factory_by_id(bare, 34), 1); }),
              "gui runtime: unhosted the front-end screen handler 'GuiAgentSave save finished' "
              "(00000000)");
    // The options screen takes its result into its own record rather than through a handler.
    runtime.save_finished(*owner, 1);
    EXPECT_EQ(saved(), 1);
}

}  // namespace
}  // namespace tovik::gui
