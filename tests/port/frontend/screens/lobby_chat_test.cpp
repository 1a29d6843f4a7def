/*
 * Checks how chat lines are formatted, filtered and kept, and when the scroll position follows new
 * lines. ChatWindow prepares a bare text widget with lobby_chat_setup, without a screen file.
 * Lines go in through chat_add_line, and the tests read the widget's lines and top_line back. Ten
 * lines fit and 64 are kept, so the last scroll position is 64 - 10 = 54.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui_runtime.h"
#include "lobby_chat.h"
#include "recording_gui_host.h"

namespace lobby_chat_test {

using namespace tovik;
using namespace tovik::frontend_screens;

// A chat window ten lines high whose font measures one pixel a character.
struct ChatWindow {
    test::RecordingGuiHost host;
    gui::GuiRuntime runtime{host};
    gui::Widget chat;
    // The name last passed to on_font_handle, which shows the font the setup asked for.
    std::string font;

    ChatWindow() {
        host.on_font_handle = [this](const std::string& name) {
            font = name;
            return 3;
        };
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{10}; };
        // At one pixel a character, the short lines used here fit the 500 pixels without wrapping,
        // so one message gives one entry in lines.
        host.on_text_width = [](std::int32_t, const std::string&, std::int32_t count) { return count; };
        chat.type = 55;
        chat.rect = {0.0f, 0.0f, 500.0f, 100.0f};
        // data() dereferences this pointer, and the setup works on the widget that holds it, so it
        // is created first.
        chat.data.ml_text = std::make_unique<gui::GuiMLTextWidgetData>();
        lobby_chat_setup(runtime, chat, nullptr);
    }
    gui::GuiMLTextWidgetData& data() { return *chat.data.ml_text; }
    void say(int k) { chat_add_line(runtime, chat, "Ann", "line " + std::to_string(k), false); }
};

TEST(LobbyChat, FormatsPlainAndPrivateLines) {
    // The literal is split after \x11 because A is a hex digit and would otherwise be read as part
    // of the escape.
    EXPECT_EQ(lobby_chat_line("Ann", "hi", false), "\x11" "Ann\x10: hi\n");
    EXPECT_EQ(lobby_chat_line("Ann", "hi", true), "(\x11" "Ann\x10): hi\n");
    ChatWindow w;
    EXPECT_EQ(w.font, "callout");
    EXPECT_EQ(w.data().visible_lines, 10);
    EXPECT_EQ(w.data().max_lines, kLobbyChatKeptLines);
    chat_add_line(w.runtime, w.chat, "Ann", "hi", true);
    ASSERT_EQ(w.data().lines.size(), 1u);
    EXPECT_NE(w.data().lines[0].find("(\x11" "Ann\x10): hi"), std::string::npos);
}

TEST(LobbyChat, DropsNamesAndTextsOutOfRange) {
    struct Case {
        const char* what;
        std::string name, text;
        bool shown;
    };
    // Names pass up to 15 characters and texts up to 64; an empty one is dropped. Length counts up
    // to the first NUL, so the 24-character name that starts with "Ann\0" counts as three.
    const Case cases[] = {
        {"a 15-character name", std::string(15, 'n'), "hi", true},
        {"a 16-character name", std::string(16, 'n'), "hi", false},
        {"a 20-character name", std::string(20, 'n'), "hi", false},
        {"an empty name", "", "hi", false},
        {"a 64-character text", "Ann", std::string(64, 't'), true},
        {"a 65-character text", "Ann", std::string(65, 't'), false},
        {"an empty text", "Ann", "", false},
        {"a name cut at its NUL", std::string("Ann\0", 4) + std::string(20, 'x'), "hi", true},
        {"a text that is only a NUL", "Ann", std::string(1, '\0'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChatWindow w;
        chat_add_line(w.runtime, w.chat, c.name, c.text, false);
        EXPECT_EQ(w.data().lines.size(), c.shown ? 1u : 0u);
    }
}

TEST(LobbyChat, KeepsTheLast64AndFollowsOnlyAtTheBottom) {
    ChatWindow bottom;
    for (int k = 0; k < 70; ++k) bottom.say(k);
    ASSERT_EQ(bottom.data().lines.size(), 64u);
    EXPECT_NE(bottom.data().lines.front().find("line 6"), std::string::npos);
    EXPECT_NE(bottom.data().lines.back().find("line 69"), std::string::npos);
    EXPECT_EQ(bottom.data().top_line, 54) << "the last ten lines show";

    ChatWindow scrolled;
    for (int k = 0; k < 30; ++k) scrolled.say(k);
    EXPECT_EQ(scrolled.data().top_line, 20);
    scrolled.runtime.ml_text_scroll_up(scrolled.chat, false);
    scrolled.runtime.ml_text_scroll_up(scrolled.chat, false);
    EXPECT_EQ(scrolled.data().top_line, 18);
    // top_line is an index into the kept lines. It stays 18 even while six old lines drop off the
    // front.
    for (int k = 30; k < 70; ++k) scrolled.say(k);
    EXPECT_EQ(scrolled.data().lines.size(), 64u);
    EXPECT_EQ(scrolled.data().top_line, 18) << "a reader who scrolled back stays where they are";
    lobby_chat_to_end(scrolled.runtime, scrolled.chat);
    EXPECT_EQ(scrolled.data().top_line, 54);
    scrolled.say(70);
    EXPECT_EQ(scrolled.data().top_line, 54) << "back at the bottom it follows again";
    EXPECT_NE(scrolled.data().lines.back().find("line 70"), std::string::npos);

    // Two lines do not fill the window, and top_line must stay 0 rather than become 2 - 10.
    ChatWindow few;
    few.say(1);
    few.say(2);
    EXPECT_EQ(few.data().top_line, 0);
}

}  // namespace lobby_chat_test
