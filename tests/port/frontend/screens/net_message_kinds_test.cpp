/*
 * Checks how a lobby message's kind selects its text, icon, invite mark and colour, and how the
 * shown message sets the buttons and texts of a screen. The first test calls the lookup functions
 * directly with a table of kinds. The second applies messages one after another to a screen of
 * plain widgets, so each step starts from what the step before left shown.
 */
#include <gtest/gtest.h>

#include <string>

#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "net_message_kinds.h"
#include "recording_gui_host.h"

namespace net_message_kinds_test {

using namespace tovik;
using namespace tovik::frontend_screens;

TEST(NetMessageKinds, InfoTextsIconsAndColoursByKind) {
    test::RecordingGuiHost host;
    gui::GuiRuntime runtime{host};
    // Each text carries its own id, so the expected string proves which entry a kind picked: kind
    // 6 gives S127 and kind 7 gives S51.
    for (int id : {45, 46, 47, 48, 49, 50, 51, 52, 127, 135})
        host.strings["LOBBY_STR" + std::to_string(id)] = "S" + std::to_string(id) + " $1 $2";
    struct Case {
        std::int32_t kind;
        std::string info;
        std::string icon;
        bool invite;
        float red;
    };
    // $1 becomes the name between \x11 and \x10, and $2 the text between \x12 and \x10. The
    // literal is split after \x11 because the A of Ann is a hex digit and would be read as part of
    // the escape.
    const std::string args = " \x11" "Ann\x10 \x12" "hi\x10";
    // Kind 9 builds its text without a string from the table. Kinds 12 and -1 have no text and
    // fall back to the notification icon and colour.
    const Case cases[] = {
        {0, "S45" + args, "icon_question", true, 1.0f},
        {1, "S46" + args, "icon_question", true, 1.0f},
        {2, "S47" + args, "icon_notification", false, 61.0f / 255.0f},
        {6, "S127" + args, "icon_notification", false, 61.0f / 255.0f},
        {7, "S51" + args, "icon_notification", false, 61.0f / 255.0f},
        {8, "S52" + args, "icon_notification", false, 61.0f / 255.0f},
        {9, "[\x11" "Ann\x10] - hi", "icon_chat", false, 0.0f},
        {11, "S135" + args, "icon_notification", false, 61.0f / 255.0f},
        {12, "", "icon_notification", false, 61.0f / 255.0f},
        {-1, "", "icon_notification", false, 61.0f / 255.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The name holds a zero byte and an x after it. The expected texts show just Ann, so the
        // name is cut at the zero.
        const gui::LobbyMessage message{c.kind, std::string("Ann\0x", 5), "hi"};
        EXPECT_EQ(net_message_info(runtime, message), c.info);
        EXPECT_EQ(net_message_icon(c.kind), c.icon);
        EXPECT_EQ(net_message_is_invite(c.kind), c.invite);
        EXPECT_FLOAT_EQ(net_message_colour(c.kind)[0], c.red);
    }
    // Kind 9 has a red part of 0, so its green part is checked as well to tell the colour from
    // black.
    EXPECT_FLOAT_EQ(net_message_colour(9)[1], 162.0f / 255.0f);
    EXPECT_EQ(net_message_info(runtime, {10, "ignored", "plain"}), "plain")
        << "a system text without a character map stays as it came";
}

// The messages screen's answer buttons, info text and empty-list notice.
struct MessagesScreen {
    test::RecordingGuiHost host;
    gui::GuiRuntime runtime{host};
    gui::Widget* screen = nullptr;
    bool online = true;

    // Without messageinfo the screen still loads, but net_messages_show throws when it is called
    // on it.
    explicit MessagesScreen(bool with_info = true) {
        host.strings = {{"MB_Decline", "Decline"}, {"MB_Accept", "Accept"}, {"MB_OK", "OK"},
                        {"LOBBY_STR47", "Note from $1"}};
        host.on_online_active = [this] { return online; };
        test::NodeSpec root = test::node("GuiWidget", "messages");
        root.children = {test::node("GuiButtonWidget", "button1"), test::node("GuiButtonWidget", "button2"),
                         test::node("GuiButtonWidget", "button3"), test::node("GuiWidget", "nomessage")};
        if (with_info) root.children.push_back(test::node("GuiTextWidget", "messageinfo"));
        test::serve_screen(host, "NETMESS", root);
        runtime.native_screens = true;
        screen = runtime.load_screen("GuiWidget", std::string("NETMESS"));
    }
    gui::Widget& child(const char* name) { return *gui::GuiRuntime::find_widget(screen, name); }
    // Joins the names in a fixed order, so one comparison covers the hidden widgets as well as the
    // shown ones.
    std::string shown() {
        std::string names;
        for (const char* name : {"button1", "button2", "button3", "nomessage"})
            if (child(name).has(gui::kWidgetShown)) names += std::string(names.empty() ? "" : " ") + name;
        return names;
    }
};

TEST(NetMessageKinds, TheShownMessageChoosesItsButtons) {
    MessagesScreen m;
    ASSERT_NE(m.screen, nullptr);
    net_messages_show(m.runtime, *m.screen, std::nullopt);
    EXPECT_EQ(m.shown(), "nomessage") << "an empty list shows only the notice";
    EXPECT_EQ(m.child("messageinfo").text, "");

    // Kind 0 has no LOBBY_STR45 text in this host, so the step checks the buttons and leaves the
    // info text alone.
    net_messages_show(m.runtime, *m.screen, gui::LobbyMessage{0, "Ann", "Wolves"});
    EXPECT_EQ(m.shown(), "button1 button2");
    EXPECT_EQ(m.child("button1").text, "Decline");
    EXPECT_EQ(m.child("button2").text, "Accept");

    net_messages_show(m.runtime, *m.screen, gui::LobbyMessage{9, "Ann", "hi"});
    EXPECT_EQ(m.shown(), "button3");
    EXPECT_EQ(m.child("button3").text, "OK");
    EXPECT_EQ(m.child("messageinfo").text, "[\x11" "Ann\x10] - hi");

    m.online = false;
    // The call is the one that showed the notice at the start. Offline it returns without touching
    // the widgets, so button3 from the chat message stays.
    net_messages_show(m.runtime, *m.screen, std::nullopt);
    EXPECT_EQ(m.shown(), "button3") << "offline nothing changes";

    MessagesScreen broken(false);
    EXPECT_THROW(net_messages_show(broken.runtime, *broken.screen, std::nullopt), std::exception);
}

}  // namespace net_message_kinds_test
