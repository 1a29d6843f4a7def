/*
 * Drives the GuiAccountLogin screen through a live GuiRuntime while a recording host answers for
 * the lobby, the agent record and the memory card. The AccountLogin constructor wires the host
 * callbacks, serves the layout files and opens the screen, so a test starts with the screen
 * already active. A test then changes an answer member or replaces a callback, sends a press or a
 * popup reply, and reads back the lobby log, the open popups, the widget texts and the runtime's
 * flags. Activation itself logs a lobby call, so tests that compare the log from a press onward
 * clear it first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "frontend_screens.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "online_screen_fixture.h"
#include "online_screens.h"
#include "recording_gui_host.h"
#include "scripted_card.h"

namespace account_login_screen_test {

using namespace tovik;
using namespace tovik::gui;
using tovik::test::error_of;
using tovik::test::node;
using tovik::test::NodeSpec;

// The names are the contract here: the tests reach these widgets through child(), which
// dereferences the lookup result, so a renamed or dropped entry gives a null dereference instead
// of a readable test failure.
NodeSpec account_file() {
    NodeSpec root = node("GuiWidget", "account");
    root.children = {node("GuiButtonWidget", "start_button"), node("GuiButtonWidget", "username"),
                     node("GuiTextEditWidget", "username_txt"),
                     node("GuiButtonWidget", "password"),
                     node("GuiTextEditWidget", "password_txt"), node("GuiButtonWidget", "login"),
                     node("GuiTextWidget", "menutitle")};
    return root;
}

// The account screen over a scripted lobby and an agent record held here:
// the agent "Nova" with the password "pw" and universe 1 chosen.
struct AccountLogin {
    // The host and the handlers must be declared before the runtime, which is built from both and
    // so has to be destroyed before them. The callbacks capture this, so an AccountLogin must stay
    // where it was constructed and not be copied.
    tovik::test::RecordingGuiHost host;
    FrontendScreenHandlers handlers;
    GuiRuntime runtime{host, &handlers};
    tovik::test::ScriptedCard card;
    // Keyed by the offset the screen reads in the agent record: 2220 holds the name and 2252 the
    // password. Reading an offset that is not listed inserts an empty string and returns it.
    std::map<std::int32_t, std::string> strings{{2220, "Nova"}, {2252, "pw"}};
    // Unset and empty reach the screen as the same empty string, because the setting callback
    // answers with value_or.
    std::optional<std::string> disable_register;
    // Answers both the lobby-present and the online-active question, so a test that clears it
    // drops both at once.
    bool online = true;
    // 1 accepts the login; with 0 the screen goes on to read error_code and picks its popup from
    // that.
    std::int32_t login_answer = 1;
    std::int32_t register_answer = 1;
    // Matters after a refused registration with error code 61, where it decides between two
    // different popups.
    std::int32_t check_answer = 0;
    std::int32_t error_code = 0;
    std::int32_t channel_answer = 1;
    std::vector<std::string> lobby;  // the lobby calls the screen made
    // Set once by the constructor. After the screen has left, the tests only pass this pointer to
    // open_on_canvas() and do not read the widget.
    Widget* screen = nullptr;

    AccountLogin() {
        frontend_screens::register_frontend_screens(handlers);
        tovik::test::add_card_strings(host);
        // Each string answers with its own number, so an expected popup shows which strings were
        // used: "2 L30/L128 -1" is kind 2, title 30, message 128 and reply value -1.
        for (int id : {14, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 117,
                       128, 129, 136, 139, 140})
            host.strings["LOBBY_STR" + std::to_string(id)] = "L" + std::to_string(id);
        // This one needs a placeholder to show the substitution: the name Nova comes out as
        // "\x11Nova\x10 taken", wrapped in two control bytes.
        host.strings["LOBBY_STR35"] = "$1 taken";
        host.strings.insert({{"CreateAccount", "Create"}, {"LoginAccount", "Log in"},
                             {"Register", "Register"}, {"Login", "Login"}, {"MB_OK", "OK"},
                             {"MB_Yes", "Yes"}, {"MB_No", "No"}, {"MB_Cancel", "Cancel"}});
        host.on_world_fader = [](std::int32_t) {};
        host.on_current_agent = [] { return GuiHost::kLoadedAgent; };
        // Reads the same map entry that a rename writes, so a renamed agent is seen under its new
        // name on the next read.
        host.on_profile_agent_name = [this](std::uint32_t) -> std::optional<std::string> {
            return strings[2220];
        };
        host.on_profile_string = [this](std::uint32_t, std::int32_t offset) {
            return strings[offset];
        };
        // Logs the call and also applies it, so a test can check the order of the calls as well as
        // the resulting record.
        host.on_profile_string_store = [this](std::uint32_t agent, std::int32_t offset,
                                              const std::string& text) {
            lobby.push_back("store " + std::to_string(agent) + " " + std::to_string(offset) + " " + text);
            strings[offset] = text;
        };
        host.on_profile_word = [](std::uint32_t, std::int32_t offset) { return offset == 4 ? 3 : 1; };
        host.on_rename_agent = [this](std::uint32_t, const std::string& name) {
            lobby.push_back("rename " + name);
            strings[2220] = name;
        };
        host.on_lobby_present = [this] { return online; };
        host.on_online_active = [this] { return online; };
        host.on_lobby_poll = [](std::string&) { return true; };
        host.on_lobby_poll_state = [] { return false; };
        host.on_policy_request = [this] { lobby.push_back("policy request"); };
        host.on_policy_request_end = [this] { lobby.push_back("policy end"); };
        // Logging the key lets a test count how often the setting was asked for, not just see its
        // effect.
        host.on_lobby_setting = [this](const std::string& key) {
            lobby.push_back("setting " + key);
            return disable_register.value_or(std::string());
        };
        host.on_account_login = [this](const std::string& name, const std::string& password) {
            lobby.push_back("login " + name + " " + password);
            return login_answer;
        };
        host.on_account_register = [this](const std::string& name, const std::string& password) {
            lobby.push_back("register " + name + " " + password);
            return register_answer;
        };
        host.on_account_check = [this](const std::string& name, const std::string& password) {
            lobby.push_back("check " + name + " " + password);
            return check_answer;
        };
        host.on_lobby_error_code = [this] { return error_code; };
        host.on_lobby_channel_join = [this] {
            lobby.push_back("channel join");
            return channel_answer;
        };
        runtime.native_screens = true;
        runtime.agent_card_id = 7;  // the scripted card's
        card.attach(host, runtime);
        // The refresh has to come after the attach and before the screen opens, so that the
        // runtime already knows the card's state by then.
        card.refresh(runtime);
        serve("msgbox", tovik::test::message_box_file());
        runtime.message_box = runtime.create_screen("GuiMessageBox", std::string("msgbox"));
        serve("ACNTLOGN", account_file());
        serve("KEYBOARD", tovik::test::keyboard_file());
        // Opening comes last because activation reads the agent's texts and calls the lobby, which
        // needs the callbacks, strings and files above to be in place.
        screen = open();
    }
    void serve(const std::string& file, const NodeSpec& root) {
        tovik::test::serve_screen(host, file, root);
    }
    // Gives null when the layout fails to load and then skips activation; the first test asserts
    // on this before it touches the screen.
    Widget* open() {
        Widget* opened = runtime.load_screen("GuiAccountLogin", std::string("ACNTLOGN"));
        if (opened) runtime.activate_screen(opened, 0);
        return opened;
    }
    Widget& child(const char* name) const { return *GuiRuntime::find_widget(screen, name); }
    GuiAccountLoginData& record() const { return *screen->data.account_login; }
    void press(std::uint16_t button) { tovik::test::press_on(runtime, *screen, button); }
    void press_widget(const char* name) {
        runtime.send_message(&child(name), screen, kMsgPressed, 0, 0);
    }
    // Sends the reply number straight to the screen, as if the popup raised with that value had
    // been answered. It does not close a popup, and none needs to be open. Keyboard replies such
    // as 33 also need the keyboard as sender, because the screen takes the text from it.
    void answer(std::int32_t reply, Widget* sender = nullptr) {
        runtime.send_message(sender, screen, kMsgPopupAnswered, reply, 0);
    }
    std::vector<std::string> popups() const { return tovik::test::open_popups(runtime, true); }
    // Finds the keyboard by its widget type, 7, among the canvas's direct children, and gives null
    // when none is open.
    Widget* keyboard() const {
        for (Widget* open : runtime.canvas.children)
            if (open->type == 7) return open;
        return nullptr;
    }
    // True as soon as the card recorded one save, however many followed.
    bool saved() const {
        return std::count(card.events.begin(), card.events.end(), "save") > 0;
    }
    bool open_on_canvas() const { return tovik::test::on_canvas(runtime, screen); }
};

TEST(AccountLogin, ActivationBindsTheFieldsAndWakeFillsThemFromTheAgent) {
    AccountLogin a;
    ASSERT_NE(a.screen, nullptr);
    EXPECT_EQ(a.record().name_field, &a.child("username_txt"));
    // The 15-character limit is set on both fields at activation; the keyboard and the options
    // round trip are held to the same length below.
    EXPECT_EQ(a.record().name_field->max_length, 15);
    EXPECT_EQ(a.record().password_field->max_length, 15);
    EXPECT_EQ(a.record().agent, static_cast<std::int32_t>(GuiHost::kLoadedAgent));
    EXPECT_EQ(a.child("username_txt").text, "Nova");
    EXPECT_EQ(a.child("password_txt").text, "pw");
    EXPECT_EQ(a.child("menutitle").text, "Log in");
    EXPECT_EQ(a.child("login").text, "Login");
    EXPECT_EQ(a.screen->focus, &a.child("login"));
    // The name field is not enabled, as its text is changed through the keyboard that the username
    // button opens.
    EXPECT_FALSE(a.child("username_txt").has(kWidgetEnabled));
    EXPECT_EQ(a.child("start_button").value, -1);
    EXPECT_EQ(a.lobby, (std::vector<std::string>{"policy request"}));
    EXPECT_TRUE(a.runtime.lobby_info_loaded);
    // Destroying the screen must undo what activation began: the policy request is ended and the
    // loaded flag cleared.
    a.runtime.destroy_widget(a.screen);
    EXPECT_FALSE(a.runtime.lobby_info_loaded);
    EXPECT_EQ(a.lobby, (std::vector<std::string>{"policy request", "policy end"}));
}

TEST(AccountLogin, TheStoredAccountWithAUniverseSavesNothing) {
    AccountLogin a;
    a.lobby.clear();
    std::vector<std::string> during;
    // This replaces the logging callback, which is why "channel join" is absent from the log
    // expected below although the join does happen.
    a.host.on_lobby_channel_join = [&] {
        during = a.popups();  // the login's wait popup is still up
        return 1;
    };
    a.press_widget("login");
    // Name and password equal the stored ones, so no store or rename appears between the login and
    // the end of the policy request.
    EXPECT_EQ(a.lobby, (std::vector<std::string>{"login Nova pw", "policy end"}));
    EXPECT_EQ(during, (std::vector<std::string>{"0 /L27 0"}));
    EXPECT_FALSE(a.saved());
    EXPECT_FALSE(a.open_on_canvas());  // on to the command center
    EXPECT_TRUE(a.popups().empty());
}

TEST(AccountLogin, ANewPasswordIsStoredInTheAgentAndSaved) {
    AccountLogin a;
    a.runtime.set_text(a.child("password_txt"), "secret", false);
    a.lobby.clear();
    a.press(kPadSquare);
    // The order is the point: the password is written only after the lobby accepted it, and the
    // policy request ends before the channel is joined. 4096 is the loaded agent's number.
    EXPECT_EQ(a.lobby, (std::vector<std::string>{"login Nova secret", "store 4096 2252 secret",
                                                 "policy end", "channel join"}));
    EXPECT_TRUE(a.saved());
    EXPECT_EQ(a.strings[2252], "secret");
    EXPECT_FALSE(a.open_on_canvas());
}

TEST(AccountLogin, AnotherNameRenamesTheAgentThroughTheSaveFlow) {
    AccountLogin a;
    a.runtime.set_text(a.child("username_txt"), "Vega", false);
    a.lobby.clear();
    a.press_widget("login");
    // Guards the two index reads that follow. Only the first two calls and the last one are
    // pinned, so the calls in between are left open.
    ASSERT_GE(a.lobby.size(), 2u);
    EXPECT_EQ(a.lobby[0], "login Vega pw");
    EXPECT_EQ(a.lobby[1], "rename Vega");
    EXPECT_TRUE(a.saved());
    EXPECT_EQ(a.strings[2220], "Vega");
    EXPECT_EQ(a.lobby.back(), "channel join");
}

TEST(AccountLogin, RefusedLoginsShowTheLobbysReason) {
    struct Case {
        std::int32_t code;
        std::optional<std::string> disable_register;
        std::string popup;
    };
    // Code 59 is the one that depends on the setting. Only the exact text "1" gives the plain
    // notice; "0", "11", an empty text and an unset one all lead to the question with reply 31.
    const Case cases[] = {
        {58, std::nullopt, "2 L117/L129 -1"},
        {59, std::string("1"), "2 L29/L139 -1"},
        {59, std::string("0"), "4 L29/L28 31"},
        {59, std::string(""), "4 L29/L28 31"},
        {59, std::string("11"), "4 L29/L28 31"},
        {59, std::nullopt, "4 L29/L28 31"},
        {60, std::nullopt, "2 L30/L128 -1"},
        {2, std::nullopt, "2 L31/L136 -1"},
        {1, std::nullopt, "2 L31/L136 -1"},
    };
    for (const Case& c : cases) {
        AccountLogin a;
        a.login_answer = 0;
        a.error_code = c.code;
        a.disable_register = c.disable_register;
        a.press_widget("login");
        // Comparing the whole list, not just the last entry, proves that the wait popup is gone
        // and a single reason is left.
        EXPECT_EQ(a.popups(), (std::vector<std::string>{c.popup})) << c.code;  // wait closed
        EXPECT_TRUE(a.open_on_canvas());
        EXPECT_EQ(a.child("password_txt").text, "pw");
        EXPECT_FALSE(a.saved());
        // The switch is asked once per runtime.
        a.press_widget("login");
        // Two refused logins have run by now, so a count of 1 shows that the second one used the
        // remembered setting.
        if (c.code == 59) {
            EXPECT_EQ(std::count(a.lobby.begin(), a.lobby.end(), "setting LOBBY_DISABLE_REGISTER"),
                      1);
        }
    }
    // A Yes to the question turns the screen into create-account mode.
    AccountLogin a;
    // No question is open here; the screen acts on the reply number 31 alone, which gives the
    // later tests a short way into create mode.
    a.answer(31);
    EXPECT_EQ(a.record().create_mode, 1);
    EXPECT_EQ(a.child("menutitle").text, "Create");
    EXPECT_EQ(a.child("login").text, "Register");
}

TEST(AccountLogin, RegistrationNeedsAPasswordAndReportsTheLobbysAnswer) {
    {
        AccountLogin a;
        a.answer(31);
        a.runtime.set_text(a.child("password_txt"), "", false);
        a.press_widget("login");
        EXPECT_EQ(a.popups(), (std::vector<std::string>{"2 L32/L140 0"}));
        // Matches entries that begin with "register", so the empty password must have stopped the
        // screen before it called the lobby at all.
        EXPECT_EQ(std::count_if(a.lobby.begin(), a.lobby.end(),
                                [](const std::string& s) { return s.rfind("register", 0) == 0; }),
                  0);
    }
    struct Case {
        std::int32_t code;
        std::int32_t check;
        std::string popup;
    };
    // With code 61 the screen also checks the account: an answer of 1 offers reply 36, while 0
    // says that the name is taken.
    const Case cases[] = {
        {3, 0, "2 L32/L33 0"},
        {61, 1, "2 L32/L36 36"},
        {61, 0, "2 L32/\x11Nova\x10 taken 0"},
        {11, 0, "2 L32/L34 0"},
    };
    for (const Case& c : cases) {
        AccountLogin a;
        a.answer(31);
        a.register_answer = 0;
        a.error_code = c.code;
        a.check_answer = c.check;
        std::vector<std::string> during;
        // Takes the place of the constructor's callback to capture the popups open while the call
        // runs, so it has to return the refusal itself.
        a.host.on_account_register = [&](const std::string&, const std::string&) {
            during = a.popups();
            return 0;
        };
        a.press_widget("login");
        EXPECT_EQ(during, (std::vector<std::string>{"0 /L38 0"}));
        EXPECT_EQ(a.popups(), (std::vector<std::string>{c.popup})) << c.code;
        // A refused registration leaves the screen in create mode, so the player can try again
        // from there.
        EXPECT_EQ(a.record().create_mode, 1);
    }
    // Offline once the wait popup is up: named.
    AccountLogin a;
    a.answer(31);
    // Cleared only after the screen has opened, so activation still ran online and the error comes
    // from the registration step itself.
    a.online = false;
    EXPECT_EQ(error_of([&] { a.press_widget("login"); }),
              "gui runtime: unhosted the account registration 00445b90 with no session (00288ffc)");
}

TEST(AccountLogin, AnAcceptedRegistrationReturnsToLoginMode) {
    AccountLogin a;
    a.answer(31);
    a.press_widget("login");
    // Acceptance alone changes nothing yet; the return to login mode waits for reply 35 to this
    // popup.
    EXPECT_EQ(a.popups(), (std::vector<std::string>{"2 /L37 35"}));
    a.answer(35);
    EXPECT_FALSE(a.saved());
    EXPECT_EQ(a.record().create_mode, 0);
    EXPECT_EQ(a.child("menutitle").text, "Log in");
    EXPECT_EQ(a.child("login").text, "Login");
    EXPECT_TRUE(a.open_on_canvas());

    // Without a universe chosen the agent is saved and the flag cleared.
    AccountLogin b;
    // Set after opening but before the reply, because it is the handling of reply 35 that reads
    // the flag, saves the agent and clears it.
    b.runtime.no_universe_chosen = 1;
    b.answer(31);
    b.press_widget("login");
    b.answer(35);
    EXPECT_TRUE(b.saved());
    EXPECT_EQ(b.runtime.no_universe_chosen, 0);
    EXPECT_EQ(b.record().create_mode, 0);
    EXPECT_TRUE(b.open_on_canvas());
}

TEST(AccountLogin, APressDuringARunningLoginGoesToTheSharedHandling) {
    AccountLogin a;
    int logins = 0;
    a.host.on_account_login = [&](const std::string&, const std::string&) {
        ++logins;
        // Presses again from inside the lobby call, while the screen is still busy. Without the
        // busy check this would start another login and recurse without end.
        a.press_widget("login");  // while the first call runs
        return 0;
    };
    a.error_code = 60;
    a.press_widget("login");
    EXPECT_EQ(logins, 1);
    // The outer call must release the busy mark even though the login was refused, or no later
    // login could start.
    EXPECT_EQ(a.runtime.account_busy, 0);
}

TEST(AccountLogin, TheNoticeComesBeforeTheFirstNameEdit) {
    AccountLogin a;
    a.runtime.set_focus(&a.child("username"));
    a.press(kPadRight);
    EXPECT_EQ(a.popups(), (std::vector<std::string>{"2 L41/L42 37"}));
    // Reply 37 accepts the notice and goes on to the keyboard that the Right press had asked for.
    a.answer(37);
    Widget* keyboard = a.keyboard();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->data.keyboard->max_length, 15);
    // 33 is the reply number this keyboard will send back, which is why the answers below use it
    // together with the keyboard as sender.
    EXPECT_EQ(keyboard->data.keyboard->value, 33);
    keyboard->data.keyboard->result = "Kai";
    a.answer(33, keyboard);
    EXPECT_EQ(a.child("username_txt").text, "Kai");
    // A keyboard that holds no text empties the field.
    keyboard->data.keyboard->result.reset();
    a.answer(33, keyboard);
    EXPECT_EQ(a.child("username_txt").text, "");
    // Later edits open the keyboard at once.
    a.runtime.destroy_widget(keyboard);
    a.press_widget("username");
    // The one popup is the earlier notice, still counted because answer() does not close it; a
    // second notice would make this 2.
    EXPECT_EQ(a.popups().size(), 1u);
    EXPECT_NE(a.keyboard(), nullptr);
    // The number belongs to a keyboard, but the sender is a button, so the screen reports an error
    // and does not read a text from it.
    EXPECT_EQ(error_of([&] { a.answer(34, &a.child("login")); }),
              "gui runtime: unhosted a keyboard reply from a widget not a GuiKeyboard (0028a0bc)");
}

TEST(AccountLogin, TheOptionsRoundTripKeepsTheTypedTextsCutTo15) {
    AccountLogin a;
    // 20 letters here and 18 characters in the password, so both exceed the limit; the saved
    // copies keep the first 15 of each, "ABCDEFGHIJKLMNO" and "0123456789abcde".
    a.runtime.set_text(a.child("username_txt"), "ABCDEFGHIJKLMNOPQRST", false);
    a.runtime.set_text(a.child("password_txt"), "0123456789abcdefgh", false);
    // Set by hand to show that the mark survives the round trip: the new screen has its own record
    // and must get the value back.
    a.record().notice_seen = 1;
    a.press(kPadCircle);
    EXPECT_EQ(a.runtime.account_saved_name, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(a.runtime.account_saved_password, "0123456789abcde");
    EXPECT_EQ(a.runtime.online_options_entry, 7);
    EXPECT_FALSE(a.open_on_canvas());  // the navigator left for the options

    // Coming back through the navigator (entry mark 1): the typed texts.
    Widget* again = a.runtime.load_screen("GuiAccountLogin", std::string("ACNTLOGN"));
    ASSERT_NE(again, nullptr);
    // Must be set before activation, which reads it to choose the saved texts over the agent's
    // "Nova" and "pw", and then resets it to -1.
    again->value = 1;
    a.runtime.activate_screen(again, 0);
    EXPECT_EQ(GuiRuntime::find_widget(again, "username_txt")->text, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(GuiRuntime::find_widget(again, "password_txt")->text, "0123456789abcde");
    EXPECT_EQ(again->data.account_login->notice_seen, 1);
    EXPECT_EQ(again->value, -1);
}

TEST(AccountLogin, TriangleAsksAndYesLeavesTheSession) {
    AccountLogin a;
    a.press(kPadTriangle);
    EXPECT_EQ(a.popups(), (std::vector<std::string>{"5 /L14 30"}));
    int left = 0;
    a.host.on_online_leave = [&](std::int32_t reason) {
        left = reason;
        return 1;
    };
    // Reply 30 is the Yes to the question above; it leaves the session with reason 1 and drops the
    // loaded lobby info.
    a.answer(30);
    EXPECT_EQ(left, 1);
    EXPECT_FALSE(a.runtime.lobby_info_loaded);
}

TEST(AccountLogin, ARefusedChannelJoinOffersTheWayOut) {
    AccountLogin a;
    a.channel_answer = 0;
    a.press_widget("login");
    // The login was accepted and only the join failed. The popup carries 30, the same reply as the
    // Triangle question, so answering it leaves the session.
    EXPECT_EQ(a.popups().back(), "2 L31/L136 30");
    EXPECT_TRUE(a.open_on_canvas());
}

}  // namespace account_login_screen_test
