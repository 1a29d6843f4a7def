/*
 * Builds small widget trees in memory and checks the port's menu pages made from them. ingamenu()
 * and gameopt2() give the source trees; the attach calls change a tree in place, while
 * install_port_menu_buttons and the row builders write to a separate output. Positions are
 * compared as exact floats that follow from the spacings set in the helpers. The error tables
 * damage one part of a fresh tree at a time and check the message.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "error_text.h"
#include "port_pages.h"

namespace port_pages_test {

using tovik::GuiNode;
using tovik::test::error_of;

// Makes one node at x 10, width 200 and height 24; rect[1] is y. A decorated node repeats y in
// transform[11], so a test can see whether moving a button moved its decorator as well.
GuiNode widget(const std::string& class_name, const std::string& name, float y,
               bool decorated = false) {
    GuiNode node;
    node.class_name = class_name;
    node.name = name;
    node.rect = {10.0F, y, 200.0F, 24.0F};
    if (class_name != "GuiWidget")
        node.text = tovik::GuiTextRecord{"text of " + name, "font", {}, 0};
    // The decorator's names stay empty here; the Cheats button test relies on that to see an empty
    // node_name filled with "07".
    if (decorated) {
        node.decorator = tovik::GuiDecoratorRecord{};
        node.decorator->transform[0] = 2.0F;
        node.decorator->transform[11] = y;
    }
    return node;
}

// INGAMENU.GUI: seven buttons from y 300 down in steps of 30 (each with a
// decorator and a text background), the paused label and the X-button
// message.
GuiNode ingamenu() {
    GuiNode root = widget("GuiWidget", "ingamenu", 0.0F, true);
    GuiNode group = widget("GuiWidget", "ingame_button_grp", 100.0F);
    group.rect[3] = 210.0F;
    for (int i = 0; i < 7; ++i) {
        // i = 0 gives 01 at y 300 and i = 6 gives 07 at y 120, so the next free place in the
        // column is y 90.
        GuiNode button =
            widget("GuiButtonWidget", "0" + std::to_string(i + 1), 300.0F - 30.0F * i, true);
        // One child has a number that must follow the button's; the other has none and must keep
        // its name when the button is copied.
        button.children = {
            widget("GuiWidget", "textbackground" + std::to_string(i + 1), 300.0F - 30.0F * i),
            widget("GuiWidget", "textbackgroundx", 0.0F)};
        group.children.push_back(button);
    }
    root.children = {group, widget("GuiTextWidget", "label_paused", 80.0F),
                     widget("GuiTextWidget", "xbutton_message", 40.0F)};
    return root;
}

// Throws instead of returning null, so an absent name ends the test with that name in the message.
// The reference points into `node`, which must stay alive and keep its children while it is used.
const GuiNode& child(const GuiNode& node, const std::string& name) {
    const GuiNode* found = tovik::find_named_node(node, name);
    if (!found) throw std::runtime_error("no " + name);
    return *found;
}

TEST(PortPages, TheCheatsButtonFollowsTheSeventh) {
    GuiNode menu = ingamenu();
    tovik::attach_port_cheats_page(menu);
    const GuiNode& group = child(menu, "ingame_button_grp");
    ASSERT_EQ(group.children.size(), 8U);
    const GuiNode& cheats = group.children.back();
    EXPECT_EQ(cheats.name, "08");
    EXPECT_EQ(cheats.text->text, "$StartMenu7");
    // One step of 30 below 07, at 120 - 30 = 90; the decorator and the numbered text background
    // move with it.
    EXPECT_EQ(cheats.rect[1], 90.0F);
    EXPECT_EQ(cheats.decorator->transform[11], 90.0F);
    EXPECT_EQ(cheats.decorator->node_name, "07");  // the empty name took the copied button's
    EXPECT_EQ(cheats.decorator->ie_name, "");
    EXPECT_EQ(cheats.children[0].name, "textbackground8");
    EXPECT_EQ(cheats.children[0].rect[1], 90.0F);
    EXPECT_EQ(cheats.children[1].name, "textbackgroundx");
    // The group grows by one step, 210 + 30, and the paused label drops by the same 30, from 80 to
    // 50.
    EXPECT_EQ(group.rect[3], 240.0F);
    EXPECT_EQ(child(menu, "label_paused").rect[1], 50.0F);
}

TEST(PortPages, PortSettingsAloneOrSqueezedAsTheNinthButton) {
    GuiNode alone = ingamenu();
    tovik::attach_port_settings_page(alone);
    const GuiNode& eight = child(alone, "ingame_button_grp");
    ASSERT_EQ(eight.children.size(), 8U);
    // The name and text belong to Port Settings, not to its place: it is 09 with $StartMenu8 even
    // as the eighth button.
    EXPECT_EQ(eight.children.back().name, "09");
    EXPECT_EQ(eight.children.back().text->text, "$StartMenu8");
    EXPECT_EQ(eight.children.back().rect[1], 90.0F);
    EXPECT_EQ(child(alone, "label_paused").rect[1], 50.0F);

    GuiNode both = ingamenu();
    tovik::attach_port_cheats_page(both);
    tovik::attach_port_settings_page(both);
    const GuiNode& nine = child(both, "ingame_button_grp");
    ASSERT_EQ(nine.children.size(), 9U);
    // Seven eighths of the spacing: button i moves by i x 3.75, in the
    // height the group had with eight.
    for (std::size_t i = 0; i < 9; ++i) {
        // For i = 8 this is 300 - 240 + 30 = 90, where the eighth button stood before, so nine
        // buttons fit with gaps of 26.25. These values are exact in a float, so EXPECT_EQ can
        // compare them.
        const float y = 300.0F - 30.0F * static_cast<float>(i) + 3.75F * static_cast<float>(i);
        EXPECT_EQ(nine.children[i].rect[1], y) << i;
        EXPECT_EQ(nine.children[i].decorator->transform[11], y) << i;
        EXPECT_EQ(nine.children[i].children[0].rect[1], y) << i;
    }
    EXPECT_EQ(nine.rect[3], 240.0F);
    EXPECT_EQ(child(both, "label_paused").rect[1], 50.0F);  // lowered once, for the Cheats button
    EXPECT_EQ(
        error_of([&] { tovik::attach_port_settings_page(both); }),
        "port settings: INGAMENU.GUI's ingame_button_grp already has the Port Settings button");
}

TEST(PortPages, TheMenuBuildersNameTheShapeTheyMiss) {
    // A case holds the expected errors of three calls on the same damaged tree; an empty string
    // means the call must succeed. `change` can index the tree because ingamenu() fixes the order:
    // children[0] is the group, children[1] the paused label and children[2] the message.
    struct Case {
        const char* name;
        void (*change)(GuiNode&);
        std::string cheats;
        std::string settings;
        std::string menu;
    };
    const std::string seven = "INGAMENU.GUI's ingame_button_grp is not the seven buttons 01..07";
    // The prefix does not always match the call: attach_port_settings_page reports "port cheats"
    // when 07 has no text. It is also less strict about the count: with 01 removed it still
    // attaches, and with one button left it finds the group too short.
    const Case cases[] = {
        {"no group", [](GuiNode& r) { r.children.erase(r.children.begin()); },
         "port cheats: INGAMENU.GUI has no ingame_button_grp",
         "port settings: INGAMENU.GUI has no ingame_button_grp", "port menu: " + seven},
        {"six buttons",
         [](GuiNode& r) { r.children[0].children.erase(r.children[0].children.begin()); },
         "port cheats: " + seven, "", "port menu: " + seven},
        {"last not 07", [](GuiNode& r) { r.children[0].children.back().name = "7"; },
         "port cheats: " + seven, "", "port menu: " + seven},
        {"no paused label", [](GuiNode& r) { r.children.erase(r.children.begin() + 1); },
         "port cheats: INGAMENU.GUI has no label_paused",
         "port settings: INGAMENU.GUI has no label_paused",
         "port cheats: INGAMENU.GUI has no label_paused"},
        {"no message", [](GuiNode& r) { r.children.pop_back(); }, "", "",
         "port menu: INGAMENU.GUI has no xbutton_message / label_paused"},
        {"a button without text", [](GuiNode& r) { r.children[0].children.back().text.reset(); },
         "port cheats: INGAMENU.GUI's 07 is not a button with text",
         "port cheats: INGAMENU.GUI's 07 is not a button with text",
         "port cheats: INGAMENU.GUI's 07 is not a button with text"},
        {"one button", [](GuiNode& r) { r.children[0].children.resize(1); },
         "port cheats: " + seven, "port cheats: INGAMENU.GUI's ingame_button_grp is too short",
         "port menu: " + seven},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuiNode root = ingamenu();
        c.change(root);
        // The attach calls edit their tree, so each gets its own copy, and `root` stays as damaged
        // for the install call.
        GuiNode a = root, b = root;
        EXPECT_EQ(error_of([&] { tovik::attach_port_cheats_page(a); }), c.cheats);
        EXPECT_EQ(error_of([&] { tovik::attach_port_settings_page(b); }), c.settings);
        GuiNode out = widget("GuiWidget", "untouched", 0.0F);
        EXPECT_EQ(error_of([&] { tovik::install_port_menu_buttons(out, root); }), c.menu);
        EXPECT_EQ(out.name, "untouched");  // an error writes nothing
    }
}

TEST(PortPages, ThePortMenuHoldsTheTwoButtonsInThePlacesOfTheFirstTwo) {
    const GuiNode read = ingamenu();
    GuiNode menu;
    tovik::install_port_menu_buttons(menu, read);
    EXPECT_EQ(menu.name, "portmenu");
    // Nodes taken out of INGAMENU.GUI name it in their decorator, whereas the Cheats button
    // attached inside that tree kept an empty ie_name.
    EXPECT_EQ(menu.decorator->ie_name, "INGAMENU");
    EXPECT_EQ(menu.decorator->node_name, "portmenu");
    ASSERT_EQ(menu.children.size(), 3U);
    const GuiNode& group = menu.children[0];
    EXPECT_EQ(group.name, "ingame_button_grp");
    ASSERT_EQ(group.children.size(), 2U);
    EXPECT_EQ(group.children[0].name, "08");
    EXPECT_EQ(group.children[0].rect[1], 300.0F);
    EXPECT_EQ(group.children[1].name, "09");
    EXPECT_EQ(group.children[1].rect[1], 270.0F);
    EXPECT_EQ(group.children[1].decorator->ie_name, "INGAMENU");
    // The last button is now at 270 instead of 120, so the height shrinks by 150 to 60, which is
    // two steps of 30.
    EXPECT_EQ(group.rect[3], 210.0F + 120.0F - 270.0F);
    EXPECT_EQ(menu.children[1].name, "xbutton_message");
    EXPECT_EQ(menu.children[2].name, "label_paused");
    EXPECT_EQ(menu.children[2].rect[1], 240.0F);
    EXPECT_EQ(read.children[0].children.size(), 7U);  // the file read is left as it was
}

// GAMEOPT2.GUI with the templates the pages copy.
GuiNode gameopt2() {
    // The order of the box's children matters: the error cases below reach the title as [0], the
    // background as [1] and the value as [3].
    GuiNode root = widget("GuiWidget", "gameopt2", 0.0F, true);
    GuiNode box = widget("GuiWidget", "box", 0.0F);
    box.children = {widget("GuiTextWidget", "label_controlsettings", 200.0F),
                    widget("GuiWidget", "textbackground8", 52.0F, true),
                    widget("GuiTextWidget", "label_freelookx", 70.0F),
                    widget("GuiButtonWidget", "value_manualaim", 50.0F, true),
                    widget("GuiTextWidget", "label_manualaim", 50.0F)};
    // These two rectangles feed the centring checks: the background spans x 20 to 420, so its
    // centre is 220, and the value is 100 wide. The background's y of 52 against 50 is the b + 2
    // expected in the rows.
    box.children[1].rect = {20.0F, 52.0F, 400.0F, 20.0F};
    box.children[3].rect = {300.0F, 50.0F, 100.0F, 20.0F};
    root.children = {box};
    return root;
}

TEST(PortPages, TheCheatsPageRowsAndItsCentredActions) {
    GuiNode page;
    tovik::build_port_cheat_rows(page, gameopt2());
    EXPECT_EQ(page.name, "portcheats");
    EXPECT_EQ(page.decorator->ie_name, "GAMEOPT2");
    EXPECT_EQ(page.decorator->node_name, "portcheats_root");
    // One title and three nodes for each of ten rows. Indices 1 to 15 hold the ten backgrounds and
    // the five toggle labels, 16 to 25 the values and 26 to 30 the action labels.
    ASSERT_EQ(page.children.size(), 31U);
    EXPECT_EQ(page.children[0].name, "pc_title");
    EXPECT_EQ(page.children[0].text->text, "$PortCheatsTitle");
    EXPECT_EQ(page.children[1].name, "pc_background0");
    EXPECT_EQ(page.children[2].name, "pc_label0");
    // The one-click rows' labels stand on their values' bars: they come
    // after every value, in row order, so they are drawn over the bars.
    EXPECT_EQ(page.children[16].name, "pc_value0");
    EXPECT_EQ(page.children[25].name, "pc_value9");
    std::vector<std::string> last;
    for (std::size_t i = 26; i < page.children.size(); ++i) last.push_back(page.children[i].name);
    EXPECT_EQ(last, (std::vector<std::string>{"pc_label3", "pc_label6", "pc_label7", "pc_label8", "pc_label9"}));
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        // Rows step down by 27 from y 100, so row 9 is at -143.
        const float b = 100.0F - 27.0F * static_cast<float>(i);
        const GuiNode& label = child(page, "pc_label" + n);
        const GuiNode& value = child(page, "pc_value" + n);
        const GuiNode& background = child(page, "pc_background" + n);
        EXPECT_EQ(label.rect[1], b) << i;
        EXPECT_EQ(label.text->text, "$PortCheat" + n);
        EXPECT_EQ(value.rect[1], b) << i;
        EXPECT_EQ(value.text->text, "");
        EXPECT_EQ(background.rect[1], b + 2.0F) << i;
        EXPECT_EQ(background.decorator->ie_name, "GAMEOPT2");
        EXPECT_EQ(background.decorator->node_name, "textbackground8");
        const bool action = i == 3 || i >= 6;
        // Actions: centred on the background (centre 220, width 320).
        EXPECT_EQ(value.rect[0], action ? 60.0F : 300.0F) << i;
        // An action's value is stretched from 100 to 320, a factor of 3.2, which also takes
        // transform[0] from 2 to 6.4; its left edge is 220 - 160 = 60.
        EXPECT_EQ(value.rect[2], action ? 320.0F : 100.0F) << i;
        EXPECT_EQ(value.decorator->transform[0], action ? 6.4F : 2.0F) << i;
        EXPECT_EQ(value.decorator->transform[9], action ? 220.0F : 0.0F) << i;
        EXPECT_EQ(label.rect[0], action ? 60.0F : 10.0F) << i;
        EXPECT_EQ(label.text->style, action ? 2U : 0U) << i;
    }
}

TEST(PortPages, ThePortSettingsPageAndThePageErrors) {
    GuiNode page;
    tovik::build_port_settings_rows(page, gameopt2(), 9);
    EXPECT_EQ(page.name, "portsettings");
    // One title and nine rows of three nodes. The title and label texts are empty, unlike those of
    // the cheats page.
    ASSERT_EQ(page.children.size(), 28U);
    EXPECT_EQ(page.children[0].text->text, "");
    for (int i = 0; i < 9; ++i) {
        const GuiNode& label = child(page, "ps_label" + std::to_string(i));
        EXPECT_EQ(label.rect[1], 90.0F - 30.0F * static_cast<float>(i));
        EXPECT_EQ(label.text->text, "");
    }
    struct Case {
        const char* name;
        void (*change)(GuiNode&);
        std::string error;
    };
    // children[0] is the box. Each change takes away one thing the builder copies, and the builder
    // must report it before it writes to `out`.
    const Case cases[] = {
        {"no root decorator", [](GuiNode& r) { r.decorator.reset(); },
         "port cheats: GAMEOPT2.GUI's root has no decorator"},
        {"no background", [](GuiNode& r) { r.children[0].children[1].name = "textbackground9"; },
         "port cheats: GAMEOPT2.GUI has no widget \"textbackground8\""},
        {"a title without text", [](GuiNode& r) { r.children[0].children[0].text.reset(); },
         "port cheats: label_controlsettings is not a text widget"},
        {"a value without text", [](GuiNode& r) { r.children[0].children[3].text.reset(); },
         "port cheats: label_freelookx / value_manualaim carry no text"},
    };
    for (const Case& c : cases) {
        GuiNode root = gameopt2();
        c.change(root);
        GuiNode out = widget("GuiWidget", "untouched", 0.0F);
        EXPECT_EQ(error_of([&] { tovik::build_port_cheat_rows(out, root); }), c.error) << c.name;
        EXPECT_EQ(out.name, "untouched") << c.name;
    }
}

TEST(PortPages, PortStrings) {
    struct Case {
        const char* key;
        std::optional<std::string> text;
    };
    // Keys are matched whole and without the leading $ that the widgets' texts carry. PortCheat10
    // is one past the last row, so like a letter or no number at all it gives nullopt instead of
    // an error.
    for (const Case& c :
         {Case{"StartMenu7", "Cheats"}, Case{"PortCheatsTitle", "Cheats"},
          Case{"StartMenuOpt7", "Port-only cheats and unlock actions"},
          Case{"StartMenu8", "Port Settings"}, Case{"StartMenuOpt8", "Port-only settings"},
          Case{"PortCheat7", "Unlock All Levels"}, Case{"PortCheat0", "Infinite Health"},
          Case{"PortCheat10", std::nullopt}, Case{"PortCheatX", std::nullopt},
          Case{"PortCheat", std::nullopt}, Case{"$StartMenu7", std::nullopt}})
        EXPECT_EQ(tovik::port_menu_pages(c.key), c.text) << c.key;
}

}  // namespace port_pages_test
