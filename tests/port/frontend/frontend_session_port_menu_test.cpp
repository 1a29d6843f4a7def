/*
 * Tests how a front end session serves its port-only screens next to the screens that come from
 * disc archives. MenuSession wires a session to an in-memory file table, and the tests open
 * screens by file name and index, then compare pointers and read counts to tell a cached screen
 * from one that was read again. The later tests drive the open menu: they toggle it, watch the
 * messages sent to its widgets and check which text answers a key while it is open and after it
 * closes.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "frontend_disc_fixture.h"
#include "frontend_session.h"
#include "gui_file.h"
#include "gui_screen_writer.h"
#include "port_cheats.h"

namespace frontend_session_port_menu_test {

using tovik::FrontendServices;
using tovik::FrontendSession;
using tovik::test::error_of;
using tovik::test::node;
using tovik::test::NodeSpec;

// Child 0 of this tree is the button group the port menu builder checks;
// ABuilderErrorReachesTheCallerAndCachesNothing relies on that position when it removes a button.
NodeSpec ingamenu_file() {
    return tovik::frontend_fixture::port_menu_source(true);
}

NodeSpec gameopt2_file() {
    return tovik::frontend_fixture::port_menu_source(false);
}

// A settings page with no rows. The tests need its presence, not its content: a session given one
// serves PORTSETTINGS.GUI, and a session without one returns null for it.
struct NoPage final : tovik::gui::PortSettingsScreen {
    std::string page_title() const override { return "Port Settings"; }
    std::string row_label(std::int32_t) const override { return ""; }
    std::string value_text(std::int32_t) const override { return ""; }
    bool activate_row(std::int32_t, std::int32_t) override { return false; }
    std::uint64_t revision() const override { return 0; }
    bool back() override { return false; }
    void reset() override {}
    void leave() override {}
};

// A session over screen archives of the given names; the GUI files are
// served by upper-case name and every read is counted.
struct MenuSession {
    // The session is given this object's address, and the callbacks below capture the MenuSession
    // itself, so a MenuSession must stay where it was built. The session is declared last and is
    // therefore destroyed before the data it points to.
    tovik::ProfileAwards boot;
    // Looked up again on each call of the gui_file callback, so a test can replace an entry after
    // the session exists and the next uncached open sees the new bytes.
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::map<std::string, int> reads;
    std::vector<std::string> rows_added;
    std::unique_ptr<FrontendSession> session;

    MenuSession(std::vector<std::string> archives, bool port_menu, bool settings_page) {
        files["INGAMENU"] = tovik::test::gui_bytes(ingamenu_file());
        files["GAMEOPT2"] = tovik::test::gui_bytes(gameopt2_file());
        files["AB"] = tovik::test::gui_bytes(node("GuiWidget", "ab"));
        // Four bytes that do not parse as a GUI file, for the case where an archive exists but its
        // screen cannot be built.
        files["TEXT"] = {'T', 'X', 'T', 0};
        FrontendServices s;
        s.boot = &boot;
        s.text_for_key = [](const std::string& key) -> std::optional<std::string> {
            return "text of " + key;
        };
        s.screen_archives = std::move(archives);
        s.has_port_menu = port_menu;
        if (settings_page) s.port_settings_page = std::make_shared<NoPage>();
        s.gui_file = [this](std::string name) {
            // The cast to unsigned char is needed because toupper is undefined for negative char
            // values.
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // Counted before the lookup, so a request for a file that is not in the table counts
            // as a read too.
            ++reads[name];
            const auto found = files.find(name);
            return found == files.end() ? std::vector<std::uint8_t>{} : found->second;
        };
        // Records the stem a disc screen was loaded under, which shows when the session offers a
        // screen for extra settings rows.
        s.port_settings_gui = [this](const std::string& name, tovik::GuiFile&) {
            rows_added.push_back(name);
        };
        session = std::make_unique<FrontendSession>(std::move(s));
    }
};

// Forty names fill the indices 0 to 39, with AB at 38 and TEXT.HOG at 39. The port screens follow
// directly: settings at 40, menu at 41 and cheats at 42. Changing the count here shifts the
// indices used in the tests.
std::vector<std::string> forty_archives() {
    std::vector<std::string> names;
    for (int i = 0; i < 38; ++i) names.push_back("S" + std::to_string(i) + ".HOG");
    names.push_back("AB");
    names.push_back("TEXT.HOG");
    return names;
}

TEST(FrontendPortMenuScreens, PortScreensAreBuiltOnceFromTheDiscScreens) {
    MenuSession m(forty_archives(), true, true);
    FrontendSession& f = *m.session;
    const tovik::GuiFile* menu = f.open_screen_file("PORTMENU.GUI", 41);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->root.name, "portmenu");
    ASSERT_EQ(menu->root.children.size(), 3U);
    EXPECT_EQ(menu->root.children[0].children.size(), 2U);
    EXPECT_EQ(f.open_screen_file("PORTMENU.GUI", 41), menu);  // the same file object
    // Two opens and one read: the second open was answered from the cache.
    EXPECT_EQ(m.reads["INGAMENU"], 1);
    const tovik::GuiFile* cheats = f.open_screen_file("PORTCHEATS.GUI", 42);
    ASSERT_NE(cheats, nullptr);
    EXPECT_EQ(cheats->root.name, "portcheats");
    const tovik::GuiFile* settings = f.open_screen_file("PORTSETTINGS.GUI", 40);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->root.name, "portsettings");
    EXPECT_EQ(settings->root.children.size(), 28U);        // nine rows
    EXPECT_NE(f.open_screen_file("OTHER.GUI", 41), menu);  // keyed by the file name too
    EXPECT_TRUE(m.rows_added.empty());                     // port screens are no disc screens

    // Disc screens: "AB" is its own stem; the rows are added once per key.
    const tovik::GuiFile* ab = f.open_screen_file("AB.GUI", 38);
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->root.name, "ab");
    EXPECT_EQ(f.open_screen_file("AB.GUI", 38), ab);
    EXPECT_EQ(m.rows_added, std::vector<std::string>{"AB"});
    // Bytes that are no GUI file are missing and never cached.
    EXPECT_EQ(f.open_screen_file("TEXT.GUI", 39), nullptr);
    EXPECT_EQ(f.open_screen_file("TEXT.GUI", 39), nullptr);
    // One read for each of the two failed opens, so a failure is not remembered.
    EXPECT_EQ(m.reads["TEXT"], 2);
    // With 40 archives and three port screens the valid indices end at 42, so 43 is the first one
    // past them.
    for (const std::int32_t index : {-1, 43, 1000})
        EXPECT_EQ(f.open_screen_file("X.GUI", index), nullptr) << index;
}

TEST(FrontendPortMenuScreens, WithoutThePortMenuOnlyThePortSettingsPageIsServed) {
    MenuSession m(forty_archives(), false, true);
    FrontendSession& f = *m.session;
    // Turning the port menu off does not move the settings page: 41 and 42 become null while 40 is
    // still served.
    EXPECT_EQ(f.open_screen_file("PORTMENU.GUI", 41), nullptr);
    EXPECT_EQ(f.open_screen_file("PORTCHEATS.GUI", 42), nullptr);
    EXPECT_NE(f.open_screen_file("PORTSETTINGS.GUI", 40), nullptr);
    EXPECT_FALSE(f.port_menu_hosted());
    EXPECT_NE(f.port_settings_screen(), nullptr);
    EXPECT_EQ(f.resource_index("PORTMENU"), std::nullopt);

    MenuSession bare(forty_archives(), false, false);
    EXPECT_EQ(bare.session->open_screen_file("PORTSETTINGS.GUI", 40), nullptr);
    EXPECT_EQ(bare.session->port_settings_screen(), nullptr);
}

TEST(FrontendPortMenuScreens, ABuilderErrorReachesTheCallerAndCachesNothing) {
    MenuSession m(forty_archives(), true, false);
    NodeSpec six = ingamenu_file();
    // Leaves six buttons where the builder insists on seven.
    six.children[0].children.pop_back();
    m.files["INGAMENU"] = tovik::test::gui_bytes(six);
    FrontendSession& f = *m.session;
    EXPECT_EQ(error_of([&] { f.open_screen_file("PORTMENU.GUI", 41); }),
              "port menu: INGAMENU.GUI's ingame_button_grp is not the seven buttons 01..07");
    m.files["INGAMENU"] = tovik::test::gui_bytes(ingamenu_file());
    EXPECT_NE(f.open_screen_file("PORTMENU.GUI", 41), nullptr);  // tried again
    // The failed attempt and the successful one each read the file. A cached failure would have
    // left the count at 1.
    EXPECT_EQ(m.reads["INGAMENU"], 2);
}

// Coming back to the front end tells every open screen so, from the canvas.
TEST(FrontendPortMenuScreens, ResumingTheFrontEndTellsEachOpenScreenFromTheCanvas) {
    MenuSession m({"INGAMENU.HOG", "GAMEOPT2.HOG"}, true, false);
    FrontendSession& f = *m.session;
    f.resume_front_end(1);
    std::string reason;
    ASSERT_TRUE(f.toggle_port_menu(&reason)) << reason;
    // A copy, taken before the second resume, so the expected list does not depend on what that
    // call does to the canvas.
    const std::vector<tovik::gui::Widget*> screens = f.runtime().canvas.children;
    ASSERT_FALSE(screens.empty());
    std::vector<std::pair<tovik::gui::Widget*, tovik::gui::Widget*>> told;
    // Installed after the menu has opened, so messages sent during the opening are not recorded.
    f.runtime().message_observer = [&](tovik::gui::Widget* sender, tovik::gui::Widget* receiver,
                                       std::uint16_t id, std::int32_t) {
        if (id == 0x2003) told.emplace_back(sender, receiver);
    };
    f.resume_front_end(1);
    std::vector<std::pair<tovik::gui::Widget*, tovik::gui::Widget*>> expected;
    // The order matters as well: the screens must be told in canvas order, with the canvas itself
    // as sender.
    for (tovik::gui::Widget* screen : screens) expected.emplace_back(&f.runtime().canvas, screen);
    EXPECT_EQ(told, expected);
}

// F7 in the front end's menus: PORTMENU opens over the screens, its Cheats
// entry opens the ten rows with their texts, and F7 again closes it.
TEST(FrontendPortMenuScreens, TheHotkeyOpensThePortMenuAndItsCheatsPage) {
    MenuSession m({"INGAMENU.HOG", "GAMEOPT2.HOG"}, true, false);
    FrontendSession& f = *m.session;
    f.take_messages();
    f.resume_front_end(1);  // the front end's menus run
    // Empties the message log so that what follows comes from the toggle.
    f.take_messages();
    std::string reason;
    ASSERT_TRUE(f.toggle_port_menu(&reason)) << reason;
    EXPECT_EQ(f.take_messages().back(), "port-only port menu opened (F7)");
    EXPECT_TRUE(f.port_cheats_available());
    tovik::gui::Widget* menu = f.runtime().find_open_screen("PortGuiMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->name, "portmenu");
    // While the menu is open the session answers this key itself; other keys still go to
    // text_for_key. After closing, the same key falls through to the service as well.
    EXPECT_EQ(f.GetString("PortCheat0"), std::optional<std::string>("Infinite Health"));
    EXPECT_EQ(f.GetString("Other"), std::optional<std::string>("text of Other"));

    f.runtime().port_menu_select(*menu, 7);
    // The page replaces the menu on the canvas.
    const auto& screens = f.runtime().canvas.children;
    ASSERT_EQ(screens.size(), 1U);
    tovik::gui::Widget* page = screens.front();
    EXPECT_EQ(page->name, "portcheats");
    // The rows count from 0, so pc_value9 belongs to the last of the ten.
    EXPECT_NE(f.runtime().find_widget(page, "pc_value9"), nullptr);

    // The return value tells whether the menu is open afterwards, so false here means it closed,
    // not that the call failed.
    EXPECT_FALSE(f.toggle_port_menu(&reason));
    EXPECT_EQ(f.take_messages().back(), "port-only port menu closed (F7)");
    EXPECT_EQ(f.runtime().port_menu_open, 0);
    EXPECT_FALSE(f.port_cheats_available());
    EXPECT_EQ(f.GetString("PortCheat0"), std::optional<std::string>("text of PortCheat0"));
    // The second opening uses the cached screens.
    ASSERT_TRUE(f.toggle_port_menu(&reason)) << reason;
    EXPECT_EQ(m.reads["INGAMENU"], 1);
}

}  // namespace frontend_session_port_menu_test
