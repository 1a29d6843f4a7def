// The lobby messages screen run by the GUI runtime by type: the list of the
// lobby's messages, the highlighted one with its answer buttons, the answers
// going back to the lobby and the list following its changes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "frontend_screens.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "net_messages_screen.h"
#include "online_screen_fixture.h"
#include "recording_gui_host.h"

namespace net_messages_screen_test {

using namespace tovik;
using gui::GuiRuntime;
using gui::LobbyMessage;
using gui::Widget;
using test::node;
using test::NodeSpec;

// Without button3 the file loads but the screen refuses to wake. The three icon widgets sit inside
// the array, and column 0 of a row refers to one of them by kind.
NodeSpec messages_file(bool with_ok = true) {
    NodeSpec root = node("GuiWidget", "netmess");
    NodeSpec box = node("GuiNetMessageArray", "messages_box");
    box.rect = {0.0f, 200.0f, 400.0f, 200.0f};
    box.children = {node("GuiTextArrayWidget", "column_header"), node("GuiWidget", "icon_notification"),
                    node("GuiWidget", "icon_chat"), node("GuiWidget", "icon_question")};
    root.children = {box,
                     node("GuiButtonWidget", "button1"),
                     node("GuiButtonWidget", "button2"),
                     node("GuiTextWidget", "messageinfo"),
                     node("GuiWidget", "nomessage"),
                     node("GuiTextWidget", "value_agent"),
                     node("GuiTextWidget", "value_rank"),
                     node("GuiButtonWidget", "start_button")};
    if (with_ok) root.children.push_back(node("GuiButtonWidget", "button3"));
    return root;
}

// The screen over a lobby whose messages the test holds.
struct MessagesScreen {
    test::RecordingGuiHost host;
    gui::FrontendScreenHandlers handlers;
    GuiRuntime runtime{host, &handlers};
    std::vector<LobbyMessage> messages;
    // One entry per answer, as the row index and then 1 for yes or 0 for no.
    std::vector<std::string> answers;
    bool online = true;
    // Written from both sides: an answer sets it through the host, and the update that re-reads
    // the list clears it. Tests also reset it to see which press set it.
    bool changed = false;
    Widget* screen = nullptr;

    // Loads no screen yet, so a test can fill messages or go offline first; open() reads the list
    // as it stands then.
    MessagesScreen() {
        frontend_screens::register_frontend_screens(handlers);
        host.strings = {{"MB_Decline", "Decline"}, {"MB_Accept", "Accept"}, {"MB_OK", "OK"},
                        {"LOBBY_STR45", "$1 asks you into $2"}, {"LOBBY_STR47", "Note from $1"},
                        {"TOSSystem", "HQ"}, {"NetMessage0", "Invite"}, {"NetMessage9", "Chat"},
                        {"NetMessage10", "System"}, {"MessagesTitle0", "Kind"}, {"MessagesTitle1", "From"},
                        {"MessagesTitle2", "About"}};
        host.on_current_agent = [] { return gui::GuiHost::kLoadedAgent; };
        host.on_profile_agent_name = [](std::uint32_t) -> std::optional<std::string> { return "KERR"; };
        host.on_profile_rank_string = [](std::uint32_t) -> std::optional<std::string> { return "Recruit"; };
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{16}; };
        host.on_online_active = [this] { return online; };
        host.on_lobby_poll = [](std::string&) { return true; };
        host.on_lobby_poll_state = [] { return false; };
        host.on_lobby_message_count = [this] { return static_cast<std::int32_t>(messages.size()); };
        host.on_lobby_message = [this](std::int32_t index) -> std::optional<LobbyMessage> {
            // The negative check comes first because the cast would turn -1 into a huge index. An
            // index equal to the size is past the end and also gives nothing.
            if (index < 0 || static_cast<std::size_t>(index) >= messages.size()) return std::nullopt;
            return messages[static_cast<std::size_t>(index)];
        };
        // Records the answer but leaves the message in the list, so a test that wants it gone has
        // to erase it itself.
        host.on_lobby_message_answer = [this](std::int32_t index, std::int32_t answer) {
            answers.push_back(std::to_string(index) + " " + std::to_string(answer));
        };
        host.on_lobby_messages_changed = [this] { return changed; };
        host.on_set_lobby_messages_changed = [this](std::int32_t flag) { changed = flag != 0; };
        runtime.native_screens = true;
    }
    // Serves the file, loads it by type and activates it, in that order; the first message is
    // shown by the time it returns.
    void open(const NodeSpec& file = messages_file()) {
        test::serve_screen(host, "NETMESS", file);
        screen = runtime.load_screen("GuiNetMessages", std::string("NETMESS"));
        ASSERT_NE(screen, nullptr);
        runtime.activate_screen(screen, 0);
    }
    Widget& child(const char* name) const { return *GuiRuntime::find_widget(screen, name); }
    std::string shown() const {
        std::string names;
        for (const char* name : {"button1", "button2", "button3", "nomessage"})
            if (child(name).has(gui::kWidgetShown)) names += std::string(names.empty() ? "" : " ") + name;
        return names;
    }
    // Turns a cell into a word for comparison. A cell that does not exist is told apart from one
    // without an icon, and the icon pointer is checked before its name is read.
    std::string cell(std::uint32_t column, std::uint32_t row) {
        const std::optional<gui::NetMessageCell> c =
            frontend_screens::net_message_array_cell(runtime, child("messages_box"), column, row);
        if (!c) return "none";
        if (column == 0) return c->icon ? c->icon->name : "no icon";
        return c->text;
    }
};

TEST(NetMessagesScreen, OpeningShowsTheFirstMessageWithItsAnswerButtonsAndTheAgent) {
    MessagesScreen m;
    // One message of each icon group. The third is a system message: its sender "whoever" is not
    // shown, and the table below expects the TOSSystem text "HQ" in its place.
    m.messages = {{0, "Ann", "Wolves"}, {9, "Bo", "hi"}, {10, "whoever", "Maintenance at noon"}};
    m.open();
    EXPECT_EQ(m.shown(), "button1 button2");
    EXPECT_EQ(m.child("messageinfo").text, "\x11" "Ann\x10 asks you into \x12" "Wolves\x10");
    EXPECT_EQ(m.child("value_agent").text, "KERR");
    EXPECT_EQ(m.child("value_rank").text, "Recruit");
    EXPECT_EQ(m.child("start_button").value, -1);
    const gui::GuiTextListWidgetData& list = *m.child("messages_box").data.text_list;
    // Four columns, although column 2 has no cells: it stays as a gap between the sender and the
    // kind.
    EXPECT_EQ(list.columns, 4u);
    EXPECT_EQ(list.rows, 3u);
    struct Cell {
        std::uint32_t column, row;
        std::string shows;
    };
    // Covers the three rows, the gap in column 2 and, with row 3, the first row past the end.
    for (const Cell& c : {Cell{0, 0, "icon_question"}, Cell{1, 0, "Ann"}, Cell{2, 0, "none"}, Cell{3, 0, "Invite"},
                          Cell{0, 1, "icon_chat"}, Cell{1, 1, "Bo"}, Cell{3, 1, "Chat"},
                          Cell{0, 2, "icon_notification"}, Cell{1, 2, "HQ"}, Cell{3, 2, "System"},
                          Cell{1, 3, "none"}}) {
        SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
        EXPECT_EQ(m.cell(c.column, c.row), c.shows);
    }
    const gui::GuiTextArrayWidgetData& header = *m.child("column_header").data.text_array;
    // Asserted rather than expected, because grid[0] is read just below.
    ASSERT_EQ(header.grid.size(), 1u);
    std::vector<std::string> titles;
    for (const gui::GuiTextArrayCell& cell : header.grid[0]) titles.push_back(cell.text);
    // The third title is empty to match the gap, so the three MessagesTitle strings land on
    // columns 0, 1 and 3.
    EXPECT_EQ(titles, (std::vector<std::string>{"Kind", "From", "", "About"}));
}

TEST(NetMessagesScreen, DownShowsTheNextMessageAndTheAnswersGoToTheLobby) {
    MessagesScreen m;
    m.messages = {{0, "Ann", "Wolves"}, {9, "Bo", "hi"}};
    m.open();
    // Moves the highlight from row 0 to row 1, a chat message, so the two invite buttons give way
    // to OK.
    test::press_on(m.runtime, *m.screen, gui::kPadDown);
    EXPECT_EQ(m.shown(), "button3");
    EXPECT_EQ(m.child("messageinfo").text, "[\x11" "Bo\x10] - hi");
    EXPECT_EQ(m.child("button3").text, "OK");

    struct Press {
        std::uint32_t row;
        const char* button;
        std::string answer;
    };
    // OK answers a notice with yes, Decline an invite with no, Accept with yes.
    for (const Press& p : {Press{1, "button3", "1 1"}, Press{0, "button1", "0 0"}, Press{0, "button2", "0 1"}}) {
        SCOPED_TRACE(p.button);
        // Puts the highlight on the row under test first, since the screen answers for the
        // highlighted row and not for one named in the press.
        m.runtime.list_select(m.child("messages_box"), 0, p.row);
        // Both are cleared after the selection, so what is found below was caused by this press.
        m.answers.clear();
        m.changed = false;
        m.runtime.send_message(&m.child(p.button), m.screen, gui::kMsgPressed, 0, 0);
        // Row 1 with OK gives "1 1"; row 0 gives "0 0" for Decline and "0 1" for Accept.
        EXPECT_EQ(m.answers, (std::vector<std::string>{p.answer}));
        EXPECT_TRUE(m.changed);
    }
    // The answered invite left the lobby's list: the next update re-reads it
    // and the highlight falls back onto the row left.
    m.messages.erase(m.messages.begin());
    // The changed mark is still set from the last press, and that is what makes this update read
    // the list again.
    m.runtime.update_by_type(*m.screen, 1.0f);
    EXPECT_FALSE(m.changed);
    // With the invite gone, the chat message has moved from row 1 to row 0, and the info text
    // follows it.
    EXPECT_EQ(m.child("messages_box").data.text_list->rows, 1u);
    EXPECT_EQ(m.child("messageinfo").text, "[\x11" "Bo\x10] - hi");
}

TEST(NetMessagesScreen, AnEmptyListOrOfflineShowsOnlyTheNotice) {
    for (const bool online : {true, false}) {
        SCOPED_TRACE(online);
        MessagesScreen m;
        m.online = online;
        // The offline run has a message waiting, so the empty screen is due to being offline and
        // not to an empty list.
        if (!online) m.messages = {{0, "Ann", "Wolves"}};
        m.open();
        EXPECT_EQ(m.shown(), "nomessage");
        EXPECT_EQ(m.child("messages_box").data.text_list->selected_row, 0u);
        EXPECT_EQ(m.cell(1, 0), "none");
        // Sends the press straight to the screen although the button is hidden. With no row to
        // answer for, nothing may reach the lobby.
        m.runtime.send_message(&m.child("button3"), m.screen, gui::kMsgPressed, 0, 0);
        EXPECT_TRUE(m.answers.empty());
    }
}

TEST(NetMessagesScreen, AScreenWithoutItsOkButtonIsRefusedOnWake) {
    MessagesScreen m;
    // Does not go through open(), so that the load is checked by itself and activation alone runs
    // inside error_of.
    test::serve_screen(m.host, "NETMESS", messages_file(false));
    Widget* screen = m.runtime.load_screen("GuiNetMessages", std::string("NETMESS"));
    ASSERT_NE(screen, nullptr);
    // The message names all four widgets though just button3 is missing: they share one check.
    EXPECT_EQ(test::error_of([&] { m.runtime.activate_screen(screen, 0); }),
              "gui runtime: unhosted GuiNetMessages' wake on a missing button1 / button2 / button3 / nomessage "
              "(003477d4)");
}

}  // namespace net_messages_screen_test
