/*
 * Runs the card slot screens, for saving and for loading an agent, against a scripted card and
 * checks the popups, the card's events and which screen comes next. A test describes a card, opens
 * the screen over a copy of it, presses a row and answers the question that may follow. Presses
 * and answers are sent as messages, so no pad or frame is involved. The cases of a test share one
 * runtime, so each clears the call log, the popup queue and the card owner before it opens the
 * screen and releases the screen afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "agent_edit_screens.h"
#include "agent_file_names.h"
#include "gui_frame_driver.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "recording_gui_host.h"
#include "scripted_card.h"

namespace agent_save_screen_test {

using namespace tovik;
using namespace tovik::gui;
using tovik::test::node;
using tovik::test::NodeSpec;
using tovik::test::ScriptedCard;

// The card slot screen as the made-up disc has it: the eight slots and a
// BACK row under them.
NodeSpec agent_save_file() {
    NodeSpec root = node("GuiWidget", "agentsave");
    for (const char* slot : {"0", "1", "2", "3", "4", "5", "6", "7", "back"})
        root.children.push_back(node("GuiButtonWidget", slot));
    root.children.push_back(node("GuiTextWidget", "menutitle"));
    return root;
}

// The save screen over a scripted card: a new agent goes into slot 3.
struct AgentSaveTest : ::testing::Test {
    tovik::test::RecordingGuiHost host;
    FrontendScreenHandlers handlers;
    GuiRuntime runtime{host, &handlers};
    ScriptedCard card;
    Widget* screen = nullptr;

    void SetUp() override {
        tovik::frontend_screens::register_agent_edit_screens(handlers);
        tovik::test::add_card_strings(host);
        host.strings.insert({{"MB_OK", "OK"}, {"MB_Yes", "Yes"}, {"MB_No", "No"},
                             {"MC_SAVETITLE", "Save agent"}, {"MC_EMPTY", "Empty"},
                             {"MC_CORRUPT", "Corrupt"}});
        host.on_current_agent = [] { return GuiHost::kLoadedAgent; };
        host.on_profile_word = [](std::uint32_t, std::int32_t) { return 0; };
        host.on_profile_string = [](std::uint32_t, std::int32_t) { return std::string("Nova"); };
        host.on_agent_save_size = [](std::uint32_t) { return 16000; };
        host.on_card_has_agents = [] { return false; };
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{16}; };
        host.on_world_fader = [](std::int32_t) {};
        runtime.native_screens = true;
        // The character map counts 95 entries, and the second test encodes its file names with the
        // same 95; the two have to agree for the screen to recognise those files.
        runtime.char_map.loaded = true;
        runtime.char_map.count = 95;
        serve("msgbox", tovik::test::message_box_file());
        runtime.message_box = runtime.create_screen("GuiMessageBox", std::string("msgbox"));
        serve("AGENTOPN", agent_save_file());
    }
    void serve(const std::string& file, const NodeSpec& root) {
        host.files[file] = host.files[file + ".GUI"] = tovik::test::gui_bytes(root);
    }
    void open(const ScriptedCard& scripted, const char* screen_class = "GuiAgentSave") {
        // The copy comes before attach, so the host works on the fixture's own card, the one the
        // tests inspect, and events of an earlier case are gone. The refresh comes before the
        // load, so the screen starts with this card's state.
        card = scripted;
        card.attach(host, runtime);
        card.refresh(runtime);
        screen = runtime.load_screen(screen_class, std::string("AGENTOPN"));
        ASSERT_NE(screen, nullptr);
        runtime.activate_screen(screen, 0);
    }
    void press_slot(const char* slot) {
        // Goes straight to the screen with the row's widget as the sender, so the row needs no
        // focus first.
        runtime.send_message(GuiRuntime::find_widget(screen, slot), screen, kMsgPressed, 0, 0);
    }
    void answer(std::uint16_t message, std::int32_t reply) {
        // The sender is null because the answer comes from no widget of the screen; reply is the
        // value the question carried.
        runtime.send_message(nullptr, screen, message, reply, 0);
    }
    std::string last_popup() const {
        // With an empty queue the text is empty, so a popup that never came fails the comparison
        // and back() isn't called on an empty queue.
        if (runtime.popup_queue.empty()) return "";
        const GuiPopupRecord& p = runtime.popup_queue.back();
        return std::to_string(p.kind) + " " + p.title + "/" + p.message + " " +
               std::to_string(p.value);
    }
    bool has_event(const std::string& event) const {
        // The whole event text has to match, so "create 3 0" isn't met by a create in another
        // slot.
        return std::find(card.events.begin(), card.events.end(), event) != card.events.end();
    }
    bool went_to(const std::string& file) const {
        // Only the two calls that fetch files count. Part of an argument is enough, so a path or
        // an ending around the name doesn't matter.
        for (const auto& call : host.calls)
            if (call.operation == "resource_lookup" || call.operation == "stream_open")
                for (const std::string& argument : call.arguments)
                    if (argument.find(file) != std::string::npos) return true;
        return false;
    }
    // A finished save is noticed by the request for the file of the screen that follows it.
    bool went_on() const { return went_to("onoffsel"); }
    bool called(const std::string& operation) const {
        return std::any_of(host.calls.begin(), host.calls.end(),
                           [&](const auto& call) { return call.operation == operation; });
    }
};

TEST_F(AgentSaveTest, EachCardShowsItsPopupAndTheAnswerGoesOn) {
    struct Case {
        const char* what;
        ScriptedCard card;
        std::string popup;
        std::int32_t answer;  // -1: none
        const char* then;     // the card event the answer leads to, or none
        bool saved;
    };
    ScriptedCard none;
    none.present = false;
    ScriptedCard blank;
    blank.formatted = false;
    blank.has_save_directory = false;
    ScriptedCard full;
    full.has_save_directory = false;
    // One KB short of the 63 the screen asks for, which tries the check right at its edge.
    full.free_kb = 62;
    ScriptedCard amy;
    // The screen takes this file to be in slot 3, so pressing slot 3 must ask before the file is
    // removed.
    amy.entries = {"0a1O1[3"};
    ScriptedCard failing;
    failing.writes_work = false;
    // The last number of a popup is its value, and a case that answers sends the same one back: 0
    // for formatting, 1 for overwriting. A case with -1 stops at the popup.
    const Case cases[] = {
        {"no card", none, "5 MC_ALERT/MC_NOCARDCONT 3", -1, nullptr, false},
        {"unformatted, formatted on Yes", blank, "5 MC_ALERT/MC_ASKFORMAT 0", 0, "format", true},
        {"full", full, "2 MC_ERROR/Needs 63 KB of 1000 7", -1, nullptr, false},
        {"another agent's file, overwritten on Yes", amy, "5 MC_ALERT/MC_OVERWRITE 1", 1,
         "remove 0a1O1[3", true},
        {"a failed write", failing, "2 MC_ERROR/MC_BADSAVE 2", -1, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // went_on searches this log, so requests left from an earlier case would make an unsaved
        // agent look saved.
        host.calls.clear();
        runtime.popup_queue.clear();
        runtime.card_owner = 0;
        open(c.card);
        EXPECT_EQ(GuiRuntime::find_widget(screen, "menutitle")->text, "Save agent");
        press_slot("3");
        EXPECT_EQ(screen->data.agent_save->save.slot, 3);
        EXPECT_EQ(last_popup(), c.popup);
        if (c.answer >= 0) answer(kMsgPopupAnswered, c.answer);
        if (c.then) {
            EXPECT_TRUE(has_event(c.then));
        }
        // A card whose writes fail still logs the create, so the event is expected there too
        // although nothing is saved.
        EXPECT_EQ(has_event("create 3 0"), c.saved || c.card.writes_work == false);
        EXPECT_EQ(went_on(), c.saved);
        runtime.release_screen(screen);
        runtime.destroy_roots();
    }
}

// Every row of both card screens pressed against a card that holds two
// agents, any question answered No: the card keeps both agents' files, only
// an empty slot of the save screen takes the new agent, and the BACK row
// goes back to the screen before without reading or writing the card (read
// as a slot number its name was slot 0: the save screen asked to overwrite
// KERR, the load screen loaded an agent named "BACK").
TEST_F(AgentSaveTest, EveryRowOfTheCardScreensKeepsTheAgentsOnTheCard) {
    const std::string kerr = tovik::encode_agent_file_name("KERR", 0, true, 95).value();
    const std::string amy = tovik::encode_agent_file_name("AMY", 3, true, 95).value();
    ScriptedCard agents;
    agents.entries = {kerr, amy};
    // 0 stands for a load that worked. Only the names of the two agents on the card get it; a name
    // such as BACK gets 1, an error.
    host.on_agent_load = [](std::uint32_t, const std::string& name, std::int32_t) {
        return name == "KERR" || name == "AMY" ? 0 : 1;
    };
    host.on_agent_loaded = [](std::uint32_t) {};
    // The create screen Back returns to needs the disc's bodies; a bare
    // screen stands in for it.
    handlers.agent_create_setup = [](GuiWidgetStore&, Widget&) {};
    FrontendTypeHandlers& create = handlers.types[tovik::frontend_screens::kAgentCreateType];
    // Emptied first, so nothing of the registered create screen remains. The handlers set below do
    // nothing or pass on to the runtime's plain widget functions, so activating and updating still
    // reach the widget.
    create = {};
    create.message = [](GuiRuntime&, Widget&, Widget*, std::uint16_t, std::int32_t, std::int32_t) { return false; };
    create.activate = [](GuiRuntime& r, Widget& w) { r.activate_widget(w); };
    create.input = [](GuiRuntime&, Widget&, const GuiInputEvent&) { return false; };
    create.sleep = [](GuiRuntime& r, Widget& w) { r.sleep_widget(w); };
    create.update = [](GuiRuntime& r, Widget& w, float frames) { r.update_children(w, frames); };
    create.wake = [](GuiRuntime& r, Widget& w) { r.wake_widget(w); };
    create.release = [](GuiRuntime&, Widget&) {};
    struct Screen {
        const char* screen_class;
        const char* back_to;  // the screen file Back loads
        bool saves;
    };
    // Both screens run over the same file and the same rows. They differ in where Back leads and
    // in whether a press may write to the card.
    for (const Screen& on : {Screen{"GuiAgentLoad", "titlescr", false}, Screen{"GuiAgentSave", "AGENTNEW", true}}) {
        for (const char* row : {"0", "1", "2", "3", "4", "5", "6", "7", "back"}) {
            SCOPED_TRACE(std::string(on.screen_class) + " row " + row);
            host.calls.clear();
            runtime.popup_queue.clear();
            runtime.card_owner = 0;
            open(agents, on.screen_class);
            press_slot(row);
            // A question is answered No; the load screen's error, OK.
            if (!runtime.popup_queue.empty())
                answer(runtime.popup_queue.back().kind == 2 ? kMsgPopupAnswered : kMsgPopupDeclined,
                       runtime.popup_queue.back().value);
            // This holds after a create as well: the scripted card logs it as an event and its
            // list of entries stays as it was.
            EXPECT_EQ(card.entries, agents.entries);
            for (const std::string& event : card.events) {
                // rfind from position 0 can match only at the start, so a result of 0 would mean
                // an event that begins with this word.
                EXPECT_NE(event.rfind("remove", 0), 0U) << event;
                EXPECT_NE(event.rfind("rename", 0), 0U) << event;
            }
            const bool back = std::string(row) == "back";
            // Slots 0 and 3 hold KERR and AMY, which leaves 1, 2 and 4 to 7 empty.
            const bool empty_slot = !back && std::string(row) != "0" && std::string(row) != "3";
            // Equality checks both directions: the save screen must create in an empty slot, while
            // a taken slot, the back row and the load screen must not create at all.
            EXPECT_EQ(has_event("create " + std::string(row) + " 0"), on.saves && empty_slot);
            EXPECT_EQ(went_to(on.back_to), back);
            if (back) {
                // front() is evaluated only if the check fails, and then the list has at least one
                // event.
                EXPECT_TRUE(card.events.empty()) << card.events.front();
                EXPECT_TRUE(runtime.popup_queue.empty()) << last_popup();
                EXPECT_FALSE(called("agent_load"));
                EXPECT_FALSE(called("refresh_card_status"));
            }
            runtime.release_screen(screen);
            runtime.destroy_roots();
        }
    }
}

}  // namespace agent_save_screen_test
