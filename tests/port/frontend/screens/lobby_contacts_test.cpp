/*
 * Checks contacts added by typed name and cell invitations sent from the agent information: the
 * lobby calls made, their order and the popup left at the end. ScriptedContacts writes account
 * lookups and buddy adds into lobby and answers them from error_code and add_answer. A typed name
 * is looked up first and added only when the lobby knows it. A refusal's error code then selects
 * the string that is shown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "lobby_screen.h"
#include "online_screen_fixture.h"
#include "recording_gui_host.h"

namespace lobby_contacts_test {

using namespace tovik;
using namespace tovik::frontend_screens;

// The contacts screen's lobby: names it knows, and its answer to an add.
struct ScriptedContacts {
    test::RecordingGuiHost host;
    gui::GuiRuntime runtime{host};
    std::int32_t error_code = 0;
    bool add_answer = true;
    // The calls in the order they were made. The refused case also uses its size to tell the
    // lookup from the add.
    std::vector<std::string> lobby;

    ScriptedContacts() {
        // String 59 gets no $1 because it stands before the slash of a popup, where no name is
        // filled in.
        for (int id : {23, 57, 58, 59, 61, 63})
            host.strings["LOBBY_STR" + std::to_string(id)] = "L" + std::to_string(id) + (id == 59 ? "" : " $1");
        host.strings["MB_OK"] = "OK";
        host.on_online_active = [] { return true; };
        host.on_lobby_account_id = [this](const std::string& name) {
            lobby.push_back("id " + name);
            // Looking up Ghost sets the error code to 5; other names leave the code as the test
            // set it. Ann is the one name with an account, 41, and the rest answer 0.
            error_code = name == "Ghost" ? 5 : error_code;
            return name == "Ann" ? 41 : 0;
        };
        host.on_lobby_error_code = [this] { return error_code; };
        host.on_buddy_add = [this](std::int32_t account) {
            lobby.push_back("add " + std::to_string(account));
            return add_answer;
        };
        runtime.native_screens = true;
        test::serve_screen(host, "msgbox", test::message_box_file());
        runtime.message_box = runtime.create_screen("GuiMessageBox", std::string("msgbox"));
    }
    std::vector<std::string> popups() const { return test::open_popups(runtime); }
};

TEST(LobbyContacts, RefusalStringsByErrorCode) {
    struct Case {
        std::int32_t code, add, invite;
    };
    // Codes 0 and 99 have no strings of their own and fall back to 63 for an add and 77 for an
    // invitation.
    for (const Case c : {Case{29, 23, 23}, Case{30, 60, 80}, Case{31, 63, 78}, Case{37, 61, 77}, Case{42, 62, 79},
                         Case{0, 63, 77}, Case{99, 63, 77}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(add_contact_failure_string(c.code), c.add);
        EXPECT_EQ(cell_invite_failure_string(c.code), c.invite);
    }
}

TEST(LobbyContacts, TypedNamesAddKnownAccountsOnly) {
    ScriptedContacts unknown;
    contact_name_typed(unknown.runtime, "Ghost");
    EXPECT_EQ(unknown.lobby, (std::vector<std::string>{"id Ghost"})) << "no add for an unknown name";
    EXPECT_EQ(unknown.popups(), (std::vector<std::string>{"2 /L23 \x11Ghost\x10"}));

    ScriptedContacts known;
    // The six characters hold a NUL after "Ann", and the lookup must receive the part before it.
    contact_name_typed(known.runtime, std::string("Ann\0zz", 6));
    EXPECT_EQ(known.lobby, (std::vector<std::string>{"id Ann", "add 41"}));
    EXPECT_EQ(known.popups(), (std::vector<std::string>{"2 /L58 \x11" "Ann\x10"})) << "the busy popup is closed";

    ScriptedContacts refused;
    refused.add_answer = false;
    // The lookup makes the first entry in lobby and still reads 0. The add makes the second, so
    // the code read after its refusal is 37, which selects string 61.
    refused.host.on_lobby_error_code = [&refused] { return refused.lobby.size() > 1 ? 37 : 0; };
    contact_name_typed(refused.runtime, "Ann");
    EXPECT_EQ(refused.popups(), (std::vector<std::string>{"2 L59/L61 \x11" "Ann\x10"}));

    ScriptedContacts empty;
    // The text starts with a NUL, so it counts as empty and not even a lookup is made.
    contact_name_typed(empty.runtime, std::string("\0Ann", 4));
    EXPECT_TRUE(empty.lobby.empty());
}

TEST(LobbyContacts, CellInvitationsFromAgentInfo) {
    struct Case {
        bool invited;
        std::int32_t code;
        std::string popup;
    };
    // Codes 29, 30 and 37 lead to the invitation strings 23, 80 and 77 of the table tested above.
    // Code 63 gives a question with reply id 19 instead.
    const Case cases[] = {
        {true, 0, "2 /L75 \x11" "Bo\x10"},
        {false, 29, "2 L76/L23 \x11" "Bo\x10"},
        {false, 30, "2 L76/L80 \x11" "Bo\x10"},
        {false, 37, "2 L76/L77 \x11" "Bo\x10"},
        {false, 63, "5 L76/L85 19"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ScriptedContacts s;
        for (int id : {74, 75, 77, 78, 80})
            s.host.strings["LOBBY_STR" + std::to_string(id)] = "L" + std::to_string(id) + " $1";
        s.host.strings.insert({{"LOBBY_STR76", "L76"}, {"LOBBY_STR85", "L85"}, {"MB_Yes", "Yes"}, {"MB_No", "No"}});
        s.host.on_cell_invite = [&s, &c](std::int32_t account) {
            s.lobby.push_back("invite " + std::to_string(account));
            return c.invited;
        };
        s.error_code = c.code;
        // A bare widget will do as the opening screen, because the test checks just the lobby call
        // and the popup.
        gui::Widget screen;
        invite_to_cell(s.runtime, screen, 52, "Bo");
        EXPECT_EQ(s.lobby, (std::vector<std::string>{"invite 52"}));
        // The reply id is written out just for code 63, so the other expected texts end without a
        // number.
        const std::vector<std::string> shown = test::open_popups(s.runtime, c.code == 63);
        EXPECT_EQ(shown, (std::vector<std::string>{c.popup})) << "the busy popup is closed";
    }
}

}  // namespace lobby_contacts_test
