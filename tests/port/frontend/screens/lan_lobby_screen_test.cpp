// The LAN lobby screen over a small IALOBBYN tree made in memory: its build
// and the parts it cannot do without, the menu and the list with their
// highlights and placing, the buttons in each mode, the rows kept across
// updates with the selection on its game, the status line and the label.

#include "lan_lobby_screen.h"

#include <gtest/gtest.h>

#include "error_text.h"

namespace lan_lobby_screen_test {

using tovik::IeFileNode;
using tovik::LanLobbyEntry;
using tovik::LanLobbyScreen;

constexpr std::uint16_t kTriangle = 0x0010;
constexpr std::uint16_t kCross = 0x0040;
constexpr std::uint16_t kUp = 0x1000;
constexpr std::uint16_t kDown = 0x4000;

IeFileNode ie_node(const std::string& name, bool text, std::array<float, 3> at = {}) {
    IeFileNode node;
    node.name = name;
    node.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, at[0], at[1], at[2]};
    if (text) node.texts.push_back({0, 2, {{0, 0, 0}, {100, 20, 0}}});
    return node;
}

// Every part the screen needs; `without` leaves one out, `no_text` takes
// the TEXT frame off one.
tovik::IeFile lobby_file(const std::string& without = "", const std::string& no_text = "") {
    tovik::IeFile file;
    file.root = ie_node("IALOBBYN", false);
    for (const char* name : {"creategame", "bracketsb", "joingame", "bracketsa", "triangle", "bracketsc"})
        if (name != without) file.root.children.push_back(ie_node(name, name != no_text, {40, 12, 3}));
    IeFileNode decor = ie_node("decor", false);
    for (const char* name : {"smalltext", "filmstrip", "dotsbottom", "bar", "background_text"})
        if (name != without) decor.children.push_back(ie_node(name, false));
    file.root.children.push_back(std::move(decor));
    return file;
}

LanLobbyScreen lobby() { return LanLobbyScreen::build(tovik::IeScreen(lobby_file(), 1, nullptr)); }

const std::string& text_of(const LanLobbyScreen& s, std::int32_t element) {
    static const std::string none = "(none)";
    const tovik::IeElement& e = const_cast<LanLobbyScreen&>(s).screen().element(element);
    const auto& text = const_cast<LanLobbyScreen&>(s).screen().text_object(e.text_object).text;
    return text ? *text : none;
}
bool shown(LanLobbyScreen& s, std::int32_t element) { return s.screen().element(element).shown; }
std::array<float, 4> colour_of(LanLobbyScreen& s, std::int32_t element) {
    return s.screen().text_object(s.screen().element(element).text_object).colour;
}

std::vector<LanLobbyEntry> games(std::initializer_list<std::uint64_t> ids, bool joinable = true) {
    std::vector<LanLobbyEntry> out;
    for (const std::uint64_t id : ids) out.push_back({id, "game " + std::to_string(id), joinable});
    return out;
}

TEST(LanLobbyScreen, AFreshScreenSearchesWithTheBackLabel) {
    LanLobbyScreen s = lobby();
    EXPECT_TRUE(s.list_mode());
    EXPECT_FALSE(s.cancel_mode());
    EXPECT_EQ(s.row_height(), 32.0f);
    EXPECT_EQ(s.status(), "Searching for LAN games...");
    EXPECT_EQ(text_of(s, s.status_element()), "Searching for LAN games...");
    EXPECT_TRUE(shown(s, s.status_element()));
    EXPECT_EQ(text_of(s, s.back_label()), "Back");
    EXPECT_EQ(colour_of(s, s.back_label()), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_FALSE(s.screen().element(s.back_label()).follows_screen_colour);
    EXPECT_TRUE(shown(s, s.back_label()));
    for (const std::int32_t e : {s.create_item(), s.create_brackets(), s.join_item(), s.join_brackets()})
        EXPECT_FALSE(shown(s, e));
    // The row template stays off; the status line is its element, placed
    // at (160, 0, -150) whatever the node's own place.
    EXPECT_EQ(s.screen().element(s.status_element()).offset, (std::array<float, 4>{120, -12, -153, 1}));
    EXPECT_EQ(s.selected_game(), std::nullopt);
    // The animations run: 0..60 repeating, the film strip 0..300.
    const std::int32_t film = s.screen().find_descendant(0, "filmstrip");
    const tovik::IeElement& strip = s.screen().element(s.screen().node(film).elements.at(0));
    EXPECT_EQ(strip.playhead.end, 300.0f);
    EXPECT_FALSE(strip.playhead.bounce);
}

TEST(LanLobbyScreen, AScreenWithoutOneOfItsPartsIsRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {"creategame", "IALOBBYN: missing element creategame"},
        {"triangle", "IALOBBYN: missing element triangle"},
        {"bracketsc", "IALOBBYN: missing game row bracketsc"},
        {"filmstrip", "IALOBBYN: missing animated node filmstrip"},
        {"background_text", "IALOBBYN: missing animated node background_text"},
    };
    for (const auto& [without, error] : cases)
        EXPECT_EQ(tovik::test::error_of([&] { LanLobbyScreen::build(tovik::IeScreen(lobby_file(without), 1, nullptr)); }),
                  error);
    EXPECT_EQ(tovik::test::error_of(
                  [&] { LanLobbyScreen::build(tovik::IeScreen(lobby_file("", "triangle"), 1, nullptr)); }),
              "IALOBBYN: a text element has no TEXT frame");
}

TEST(LanLobbyScreen, TheButtonsInTheListTheMenuAndWhileAJoinRuns) {
    LanLobbyScreen s = lobby();
    EXPECT_EQ(s.handle_buttons(kCross), LanLobbyScreen::kNothing);  // an empty list
    s.update({{1, "open", true}, {2, "full", false}});
    EXPECT_EQ(s.handle_buttons(kCross), LanLobbyScreen::kJoin);
    EXPECT_EQ(s.handle_buttons(kDown), LanLobbyScreen::kNothing);
    EXPECT_EQ(s.selected_game(), std::optional<std::uint64_t>(2));
    EXPECT_EQ(s.handle_buttons(kCross), LanLobbyScreen::kNotJoinable);
    EXPECT_EQ(s.handle_buttons(kDown), LanLobbyScreen::kNothing);  // wraps
    EXPECT_EQ(s.selection(), 0U);
    EXPECT_EQ(s.handle_buttons(kUp), LanLobbyScreen::kNothing);
    EXPECT_EQ(s.selection(), 1U);

    // Triangle in the list goes to the menu, whose brackets mark "create".
    EXPECT_EQ(s.handle_buttons(kTriangle), LanLobbyScreen::kNothing);
    EXPECT_FALSE(s.list_mode());
    EXPECT_EQ(s.selection(), 0U);
    EXPECT_EQ(s.selected_game(), std::nullopt);
    for (const std::int32_t e : {s.create_item(), s.create_brackets(), s.join_item(), s.join_brackets()})
        EXPECT_TRUE(shown(s, e));
    EXPECT_FALSE(shown(s, s.rows()[0].element));
    EXPECT_EQ(s.screen().element(s.create_brackets()).playhead.end, 8.0f);
    EXPECT_TRUE(s.screen().element(s.create_brackets()).playhead.bounce);
    EXPECT_EQ(s.handle_buttons(kCross), LanLobbyScreen::kHost);
    EXPECT_EQ(s.handle_buttons(kDown), LanLobbyScreen::kNothing);
    EXPECT_EQ(s.selection(), 1U);
    EXPECT_EQ(s.screen().element(s.join_brackets()).playhead.end, 8.0f);
    EXPECT_EQ(s.handle_buttons(kCross), LanLobbyScreen::kNothing);  // join opens the list
    EXPECT_TRUE(s.list_mode());
    EXPECT_EQ(s.selection(), 0U);
    EXPECT_EQ(s.handle_buttons(kTriangle), LanLobbyScreen::kNothing);
    EXPECT_EQ(s.handle_buttons(kTriangle), LanLobbyScreen::kLeave);  // Triangle on the menu leaves

    // While a join runs only Triangle counts, and it cancels.
    s.handle_buttons(kDown);
    s.handle_buttons(kCross);
    s.set_buttons(true);
    EXPECT_EQ(text_of(s, s.back_label()), "Cancel");
    for (const std::uint16_t b : {kUp, kDown, kCross}) {
        EXPECT_EQ(s.handle_buttons(b), LanLobbyScreen::kNothing);
        EXPECT_EQ(s.selection(), 0U);
        EXPECT_TRUE(s.list_mode());
    }
    EXPECT_EQ(s.handle_buttons(kTriangle), LanLobbyScreen::kLeave);
    s.set_buttons(false);
    EXPECT_EQ(text_of(s, s.back_label()), "Back");
    EXPECT_EQ(s.handle_buttons(0), LanLobbyScreen::kNothing);
}

TEST(LanLobbyScreen, RowsKeepTheirElementsAndTheSelectionFollowsItsGame) {
    LanLobbyScreen s = lobby();
    s.update({{7, "seven", true}, {8, "eight", true}, {9, "nine", false}});
    EXPECT_EQ(s.status(), "");
    EXPECT_FALSE(shown(s, s.status_element()));
    EXPECT_EQ(colour_of(s, s.rows()[2].element), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1}));
    const std::int32_t eight = s.rows()[1].element;
    s.handle_buttons(kDown);  // on 8
    s.update({{9, "nine", true}, {8, "eight", true}, {10, "ten", true}});
    EXPECT_EQ(s.rows()[1].element, eight);
    EXPECT_EQ(s.selected_game(), std::optional<std::uint64_t>(8));
    EXPECT_EQ(s.selection(), 1U);
    EXPECT_EQ(colour_of(s, s.rows()[0].element), (std::array<float, 4>{1, 1, 1, 1}));  // its flag changed
    EXPECT_TRUE(s.screen().element(s.rows()[1].element).playhead.bounce);
    // The row of game 7 went, and its text with it.
    for (const auto& row : s.rows()) EXPECT_NE(row.game, 7U);

    // Its game gone, the selection goes back to the first row; no rows at
    // all bring the search text back.
    s.update({{11, "eleven", true}});
    EXPECT_EQ(s.selection(), 0U);
    s.update({});
    EXPECT_EQ(s.status(), "Searching for LAN games...");
    EXPECT_TRUE(shown(s, s.status_element()));
    // A status the front end set stays while games come and go.
    s.set_status("Connecting...");
    s.update({});
    EXPECT_EQ(s.status(), "Connecting...");
    s.update(games({1}));
    EXPECT_EQ(s.status(), "Connecting...");
    s.set_status("");
    EXPECT_FALSE(shown(s, s.status_element()));
}

TEST(LanLobbyScreen, TallRowsScrollTheListToKeepTheSelectionShown) {
    LanLobbyScreen s = lobby();
    s.update(games({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    s.fit_row_height(40.0f);  // 256 / 40: six rows shown
    for (int i = 0; i < 7; ++i) s.handle_buttons(kDown);
    ASSERT_EQ(s.selection(), 7U);
    for (std::size_t i = 0; i < s.rows().size(); ++i) {
        SCOPED_TRACE(i);
        const bool visible = i >= 2 && i <= 7;
        EXPECT_EQ(shown(s, s.rows()[i].element), visible);
        if (visible) {
            EXPECT_EQ(s.screen().element(s.rows()[i].element).offset[2], 210.0f - 40.0f * float(i - 2) - 3.0f);
        }
    }
    s.fit_row_height(10.0f);  // never below 32: eight rows
    EXPECT_EQ(s.row_height(), 32.0f);
    EXPECT_TRUE(shown(s, s.rows()[0].element));
    EXPECT_FALSE(shown(s, s.rows()[8].element));
}

}  // namespace lan_lobby_screen_test
