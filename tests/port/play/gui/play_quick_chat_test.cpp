// The pad's quick chat: the tap that opens it, its menus and items, its
// close, and the buttons it keeps while it has them.
#include "play_quick_chat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "localization.h"
#include "string_pool.h"

namespace play_quick_chat_test {
namespace {

using tovik::QuickChatChoice;
using tovik::QuickChatMenu;
using tovik::QuickChatPresses;
using Kind = QuickChatChoice::Kind;

constexpr QuickChatPresses kNone{};
constexpr QuickChatPresses kUp{true, false, false, false, false};
constexpr QuickChatPresses kDown{false, true, false, false, false};
constexpr QuickChatPresses kLeft{false, false, true, false, false};
constexpr QuickChatPresses kRight{false, false, false, true, false};
constexpr QuickChatPresses kTriangle{false, false, false, false, true};

struct Press {
    QuickChatPresses down;
    double at_ms;
    bool may_open = true;
};

std::vector<Kind> kinds_of(QuickChatMenu& menu, const std::vector<Press>& presses) {
    std::vector<Kind> kinds;
    for (const Press& p : presses) kinds.push_back(tovik::step_quick_chat(menu, p.down, p.at_ms, p.may_open).choice.kind);
    return kinds;
}

TEST(PlayQuickChat, AnUpTapOfAtMost200MsOpensTheMenuALongerPressDoesNot) {
    struct Case {
        std::string name;
        std::vector<Press> presses;
        bool open;
    };
    const Case cases[] = {
        {"200 ms", {{kUp, 1000.0}, {kNone, 1200.0}}, true},
        {"201 ms", {{kUp, 1000.0}, {kNone, 1201.0}}, false},
        {"held, no release yet", {{kUp, 1000.0}, {kUp, 1100.0}}, false},
        {"a pickup menu at the press", {{kUp, 1000.0, false}, {kNone, 1100.0}}, false},
        {"a chooser at the release", {{kUp, 1000.0}, {kNone, 1100.0, false}}, false},
        {"a long press forgotten, then a tap",
         {{kUp, 0.0}, {kNone, 500.0}, {kUp, 600.0}, {kNone, 700.0}},
         true},
        {"Down does not open it", {{kDown, 0.0}, {kNone, 50.0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuickChatMenu menu;
        kinds_of(menu, c.presses);
        EXPECT_EQ(menu.state.open, c.open);
        EXPECT_EQ(menu.state.page, 0u);
    }
}

TEST(PlayQuickChat, TheFirstMenuOpensAnotherWhoseDirectionPicksAnItem) {
    // Menu 0's Left opens menu 3, whose Right is item 9.
    QuickChatMenu menu;
    kinds_of(menu, {{kUp, 0.0}, {kNone, 100.0}, {kLeft, 200.0}});
    EXPECT_EQ(menu.state.page, 3u);
    const tovik::QuickChatStep picked = tovik::step_quick_chat(menu, kRight, 300.0, true);
    EXPECT_EQ(picked.choice.kind, Kind::item);
    EXPECT_EQ(picked.choice.item, 9);
    EXPECT_FALSE(menu.state.open);
    // Right is still held after the pick: it reads released until let go.
    EXPECT_TRUE(picked.consumed[3]);
    EXPECT_TRUE(tovik::step_quick_chat(menu, kRight, 400.0, true).consumed[3]);
    EXPECT_FALSE(tovik::step_quick_chat(menu, kNone, 500.0, true).consumed[3]);
    EXPECT_FALSE(tovik::step_quick_chat(menu, kRight, 600.0, true).consumed[3]);
}

TEST(PlayQuickChat, TriangleClosesTheMenuAndTheMenuKeepsItsButtonsWhileOpen) {
    QuickChatMenu menu;
    EXPECT_EQ(kinds_of(menu, {{kUp, 0.0}, {kNone, 100.0}}), (std::vector<Kind>{Kind::none, Kind::opened}));
    // The press that opened it went to the player; the release step is the menu's.
    const tovik::QuickChatStep open = tovik::step_quick_chat(menu, kDown, 150.0, true);
    EXPECT_EQ(open.choice.kind, Kind::menu);
    EXPECT_EQ(open.choice.menu, 2u);
    for (const bool consumed : open.consumed) EXPECT_TRUE(consumed);
    const tovik::QuickChatStep closed = tovik::step_quick_chat(menu, kTriangle, 200.0, true);
    EXPECT_EQ(closed.choice.kind, Kind::closed);
    EXPECT_FALSE(menu.state.open);
    EXPECT_TRUE(closed.consumed[4]);
    // Closed, a D-pad press is the player's again.
    EXPECT_FALSE(tovik::step_quick_chat(menu, kNone, 250.0, true).consumed[0]);
    EXPECT_FALSE(tovik::step_quick_chat(menu, kUp, 300.0, true).consumed[0]);
}

TEST(PlayQuickChat, TheLabelsOfAMenuPastTheTableFailItsBoundsCheck) {
    EXPECT_EQ(tovik::quick_chat_labels(nullptr, 4), (std::array<std::string, 4>{}));
    EXPECT_THROW(tovik::quick_chat_labels(nullptr, 5), std::out_of_range);
    EXPECT_EQ(tovik::quick_chat_label_line({"a", "b", "", "d"}), "a / b /  / d");
}

// While a GUI page has the pad (the start menu's quit question among them)
// its Up is the page's: the chat neither opens on its tap nor takes the
// buttons, and a chat menu open under the page closes. (Up in a network
// game's quit popup opened the chat under it, and the next keys chose from
// it.)
TEST(PlayQuickChat, APageThatHasThePadKeepsTheChatShutAndItsButtonsFree) {
    QuickChatMenu menu;
    const tovik::QuickChatStep pressed = tovik::step_quick_chat_under_page(menu, kUp);
    EXPECT_EQ(pressed.choice.kind, Kind::none);
    for (const bool consumed : pressed.consumed) EXPECT_FALSE(consumed);
    EXPECT_EQ(tovik::step_quick_chat_under_page(menu, kNone).choice.kind, Kind::none);
    EXPECT_FALSE(menu.state.open);
    // Up held as the page lets go: its release is no tap that opens the chat.
    tovik::step_quick_chat_under_page(menu, kUp);
    EXPECT_TRUE(tovik::step_quick_chat(menu, kUp, 1000.0, true).consumed[0]);
    EXPECT_EQ(tovik::step_quick_chat(menu, kNone, 1050.0, true).choice.kind, Kind::none);
    EXPECT_FALSE(menu.state.open);
    // An open chat closes under a page.
    kinds_of(menu, {{kUp, 2000.0}, {kNone, 2100.0}});
    ASSERT_TRUE(menu.state.open);
    EXPECT_EQ(tovik::step_quick_chat_under_page(menu, kDown).choice.kind, Kind::closed);
    EXPECT_FALSE(menu.state.open);
    EXPECT_EQ(tovik::step_quick_chat_under_page(menu, kNone).choice.kind, Kind::none);
}

// A picked item says its player's line; one whose line the texts lack does
// nothing: the menu opens again on its page, so the next direction picks
// from it. (It ended the program at the missing string.)
TEST(PlayQuickChat, AnItemWhoseLineTheTextsLackDoesNothingAndTheMenuStays) {
    tovik::StringPool pool;
    for (const auto& [key, text] : {std::pair{"30_12_2", "Agent 2: follow me"}, std::pair{"30_13_1", "Agent 1: hold"}}) {
        tovik::StringPoolEntry entry;
        std::copy(key, key + std::strlen(key), entry.key.begin());
        entry.text = text;
        pool.entries.push_back(entry);
    }
    const tovik::Localization strings(pool);
    // Menu 1 open: Up picks item 12, whose line player 2 has.
    QuickChatMenu menu;
    kinds_of(menu, {{kUp, 0.0}, {kNone, 100.0}, {kUp, 200.0}, {kNone, 300.0}});
    ASSERT_EQ(menu.state.page, 1u);
    EXPECT_EQ(tovik::step_quick_chat(menu, kUp, 400.0, true).choice.item, 12);
    EXPECT_EQ(tovik::take_quick_chat_item(menu, &strings, 12, 2, -1), std::optional<std::string>("Agent 2: follow me "));
    EXPECT_FALSE(menu.state.open);
    // Down picks item 13, whose line player 2 lacks: the menu stays on menu 1.
    kinds_of(menu, {{kNone, 500.0}, {kUp, 600.0}, {kNone, 700.0}, {kUp, 800.0}, {kNone, 900.0}});
    EXPECT_EQ(tovik::step_quick_chat(menu, kDown, 1000.0, true).choice.item, 13);
    EXPECT_EQ(tovik::take_quick_chat_item(menu, &strings, 13, 2, -1), std::nullopt);
    EXPECT_TRUE(menu.state.open);
    EXPECT_EQ(menu.state.page, 1u);
    EXPECT_EQ(tovik::step_quick_chat(menu, kNone, 1100.0, true).choice.kind, Kind::none);
    EXPECT_EQ(tovik::step_quick_chat(menu, kLeft, 1200.0, true).choice.item, 14);
    // Without the level's texts the line is empty, and it is said.
    EXPECT_EQ(tovik::take_quick_chat_item(menu, nullptr, 13, 2, -1), std::optional<std::string>(""));
}

}  // namespace
}  // namespace play_quick_chat_test
