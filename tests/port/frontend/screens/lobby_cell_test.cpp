/*
 * Runs the agency cell screen's fill and leave functions against a recording host and checks the
 * screen data, the mission list, the widgets and the popups. ScriptedCell answers the host's calls
 * from its own fields, so a test sets a field such as leader or online first and calls
 * agency_cell_actions afterwards. That call reads the members into the screen data and points the
 * list at them. agency_cell_leave empties the entries, clears those pointers and releases the
 * member lists. The counters member_reads and releases show how often the host was asked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "lobby_screen.h"
#include "online_screen_fixture.h"
#include "recording_gui_host.h"

namespace lobby_cell_test {

using namespace tovik;
using namespace tovik::frontend_screens;
using test::NodeSpec;

// ScriptedCell::child dereferences the lookup's result, so a name a test passes to it has to be in
// this tree.
NodeSpec cell_file() {
    NodeSpec root = test::node("GuiWidget", "cell");
    root.children = {test::node("GuiTextWidget", "agency_message"), test::node("GuiButtonWidget", "resign_cell"),
                     test::node("GuiButtonWidget", "invite_agent"), test::node("GuiButtonWidget", "set_message"),
                     test::node("GuiButtonWidget", "agent_remove")};
    return root;
}

// The agency cell screen over a scripted lobby with three members.
struct ScriptedCell {
    test::RecordingGuiHost host;
    // Built from a reference to host, so it has to be declared after it.
    gui::GuiRuntime runtime{host};
    gui::Widget* screen = nullptr;
    LobbyScreenData data;
    MissionListData list;
    bool online = true;
    bool lists_ready = true;
    bool leader = false;
    int releases = 0;
    int member_reads = 0;

    ScriptedCell() {
        // None of these strings reads "Destroy Cell", so the label a leader sees comes from the
        // screen code's own default.
        host.strings = {{"LOBBY_STR88", "L88"}, {"MB_OK", "OK"}, {"ResignCell", "Resign"}};
        // The handlers read the fields through this when they are called, so a change made after
        // construction counts. A copy of the struct would still answer from the original.
        host.on_online_active = [this] { return online; };
        host.on_cell_member_lists = [this] { return lists_ready; };
        host.on_cell_member_list = [this] {
            ++member_reads;
            // The 40-character name runs past the 31 characters an entry keeps. The last fields 3,
            // 2 and 7 are expected as status 1, 2 and 3.
            return std::vector<gui::CellMember>{{1, std::string(40, 'm'), 0, 3},
                                                {2, "Ann", 0, 2},
                                                {3, "Bo", 0, 7}};
        };
        // The length 8 keeps the NUL and the x in the string; the screen has to cut the name to
        // "Wolves".
        host.on_cell_name = [] { return std::string("Wolves\0x", 8); };
        host.on_cell_message = [] { return std::string("Meet at ten"); };
        host.on_cell_is_leader = [this] { return leader; };
        host.on_cell_member_lists_release = [this] { ++releases; };
        test::serve_screen(host, "AGENTCEL", cell_file());
        runtime.native_screens = true;
        test::serve_screen(host, "msgbox", test::message_box_file());
        runtime.message_box = runtime.create_screen("GuiMessageBox", std::string("msgbox"));
        screen = runtime.load_screen("GuiWidget", std::string("AGENTCEL"));
        data.mission_list = &list;
    }
    gui::Widget& child(const char* name) { return *gui::GuiRuntime::find_widget(screen, name); }
};

TEST(LobbyCell, FillsMembersAndTheMembersControls) {
    ScriptedCell c;
    ASSERT_NE(c.screen, nullptr);
    agency_cell_actions(c.runtime, *c.screen, c.data);
    ASSERT_EQ(c.data.people.entries.size(), 3u);
    EXPECT_EQ(c.data.people.entries[0].name, std::string(31, 'm'));
    EXPECT_EQ(c.data.people.entries[0].status, 1);
    EXPECT_EQ(c.data.people.entries[1].status, 2);
    EXPECT_EQ(c.data.people.entries[2].status, 3);
    EXPECT_EQ(c.data.shown, &c.data.people);
    EXPECT_EQ(c.list.source, &c.data.people);
    EXPECT_EQ(c.list.rows.size(), 3u);
    EXPECT_EQ(c.list.in_game_joinable, 1);
    EXPECT_EQ(c.data.cell_name, "Wolves");
    EXPECT_EQ(c.child("agency_message").text, "Meet at ten");
    EXPECT_EQ(c.child("resign_cell").text, "Resign");
    // leader is false here, so the three controls must be both hidden and disabled.
    for (const char* name : {"invite_agent", "set_message", "agent_remove"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(c.child(name).has(gui::kWidgetShown));
        EXPECT_FALSE(c.child(name).has(gui::kWidgetEnabled));
    }
    EXPECT_TRUE(test::open_popups(c.runtime).empty());
    agency_cell_actions(c.runtime, *c.screen, c.data);
    EXPECT_EQ(c.member_reads, 1) << "a filled screen is not filled again";
}

TEST(LobbyCell, ALeaderSeesTheControlsAndTheDefaultLabel) {
    ScriptedCell c;
    c.leader = true;
    agency_cell_actions(c.runtime, *c.screen, c.data);
    EXPECT_EQ(c.child("resign_cell").text, "Destroy Cell");
    for (const char* name : {"invite_agent", "set_message", "agent_remove"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(c.child(name).has(gui::kWidgetShown));
        EXPECT_TRUE(c.child(name).has(gui::kWidgetEnabled));
    }
}

TEST(LobbyCell, OfflineStillReadsAndLeavingReleasesOnce) {
    ScriptedCell c;
    c.online = false;
    agency_cell_actions(c.runtime, *c.screen, c.data);
    // Being offline adds a popup but does not stop the fill: the members are still read once and
    // the cell name is set.
    EXPECT_EQ(test::open_popups(c.runtime), (std::vector<std::string>{"2 /L88"}));
    EXPECT_EQ(c.member_reads, 1);
    EXPECT_EQ(c.data.cell_name, "Wolves");

    ScriptedCell d;
    // Starts from zero, so the bits 0x000C found at the end were left by the two functions under
    // test.
    d.runtime.repeat_buttons = 0;
    agency_cell_actions(d.runtime, *d.screen, d.data);
    agency_cell_leave(d.runtime, d.data);
    // A second leave must find nothing to release, so releases stays at 1.
    agency_cell_leave(d.runtime, d.data);
    EXPECT_EQ(d.releases, 1);
    EXPECT_TRUE(d.data.people.entries.empty());
    EXPECT_EQ(d.data.shown, nullptr);
    EXPECT_EQ(d.list.source, nullptr);
    EXPECT_EQ(d.runtime.repeat_buttons, 0x000Cu);
}

}  // namespace lobby_cell_test
